// Where windows may go and whom the application scheme serves: navigation, requests, media.
#include "framework/origin_policy.h"

#include <gtest/gtest.h>

namespace {

const fw::AppOrigin kApp{QStringLiteral("app"), QStringLiteral("localhost")};

using fw::Navigation;

struct NavCase {
    bool app_window;
    bool main_frame;
    const char* target;
    Navigation expected;
};

const NavCase kNavigation[] = {
    // an application window's main frame stays on the application
    {true, true, "app://localhost/index.html?popout=room&code=a", Navigation::Accept},
    {true, true, "app://localhost/toast.html#x", Navigation::Accept},
    {true, true, "app://evil/index.html", Navigation::Refuse},
    {true, true, "app://localhost:8080/index.html", Navigation::Refuse},
    {true, true, "https://example.org/", Navigation::Opener},
    {true, true, "HTTP://example.org/", Navigation::Opener},
    {true, true, "mailto:a@b.c", Navigation::Opener},
    {true, true, "tel:+15550100", Navigation::Opener},
    {true, true, "about:blank", Navigation::Refuse},
    {true, true, "blob:app://localhost/0b7c", Navigation::Refuse},
    {true, true, "data:text/html,x", Navigation::Refuse},
    {true, true, "file:///etc/passwd", Navigation::Refuse},
    {true, true, "javascript:alert(1)", Navigation::Refuse},
    {true, true, "steam://run/1", Navigation::Refuse},
    // a window created on a remote address browses the web, never the application or the system
    {false, true, "https://player.example/watch?v=1", Navigation::Accept},
    {false, true, "http://127.0.0.1:9/x", Navigation::Accept},
    {false, true, "about:blank", Navigation::Accept},
    {false, true, "app://localhost/index.html", Navigation::Refuse},
    {false, true, "app://other/", Navigation::Refuse},
    {false, true, "mailto:a@b.c", Navigation::Refuse},
    {false, true, "ms-settings:privacy", Navigation::Refuse},
    // frames: the web and our own pages inside our own windows; nothing for the system
    {true, false, "https://player.example/embed/1", Navigation::Accept},
    {true, false, "about:srcdoc", Navigation::Accept},
    {true, false, "app://localhost/toast.html", Navigation::Accept},
    {true, false, "mailto:a@b.c", Navigation::Refuse},
    {false, false, "app://localhost/index.html", Navigation::Refuse},
    {false, false, "tel:+1", Navigation::Refuse},
};

TEST(OriginPolicy, Navigation) {
    for (const auto& c : kNavigation) {
        EXPECT_EQ(
            fw::navigation_for(kApp, c.app_window, c.main_frame, QUrl(QString::fromUtf8(c.target))),
            c.expected)
            << c.target << " app_window=" << c.app_window << " main_frame=" << c.main_frame;
    }
}

TEST(OriginPolicy, SchemeRequests) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"app://localhost/index.html", "", true},  // a window's first page: no page started it
        {"app://localhost/js/native.js", "app://localhost", true},
        {"app://localhost/index.html", "http://127.0.0.1:9", false},  // a remote page framing ours
        // what the engine names for any load a sandboxed frame or a data: document starts
        {"app://localhost/index.html", "null", false},
        {"app://localhost/index.html", "app://evil", false},
        {"app://evil/index.html", "", false},
        {"app://evil/index.html", "app://localhost", false},
        {"app://localhost:1/index.html", "app://localhost", false},
    };
    for (const auto& [request, initiator, allowed] : cases) {
        EXPECT_EQ(fw::scheme_request_allowed(kApp, QUrl(request), QUrl(initiator)), allowed)
            << request << " from " << initiator;
    }
}

TEST(OriginPolicy, MediaOnlyForOurPagesInOurWindows) {
    const QUrl app("app://localhost"), page("app://localhost/index.html?popout=room"),
        remote("https://x.example/");
    EXPECT_TRUE(fw::media_permission_allowed(kApp, app, page));
    EXPECT_FALSE(
        fw::media_permission_allowed(kApp, app, remote));  // our page framed by a foreign one
    EXPECT_FALSE(fw::media_permission_allowed(kApp, remote, page));  // a foreign frame in ours
    EXPECT_FALSE(fw::media_permission_allowed(kApp, remote, remote));
}

}  // namespace
