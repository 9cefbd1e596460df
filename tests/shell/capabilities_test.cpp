// The resolved capability table of the application context, checked as pages would meet it.
#include <gtest/gtest.h>

#include "framework/context.h"

namespace {

const fw::AppContext& context() {
    static const fw::AppContext ctx = qv_generated::app_context(qv_generated::asset_set());
    return ctx;
}

struct Case {
    const char* label;
    const char* key;
    const char* url;             // nullptr: not an opener call
    const char* expected_error;  // nullptr: allowed
};

const Case kCases[] = {
    // main may move and size itself but not maximise, retitle, go full screen or destroy
    {"main", "plugin:window|set_size", nullptr, nullptr},
    {"main", "plugin:window|set_position", nullptr, nullptr},
    {"main", "plugin:webview|create_webview_window", nullptr, nullptr},
    {"main", "plugin:window|maximize", nullptr,
     "Command plugin:window|maximize not allowed by ACL"},
    {"main", "plugin:window|set_title", nullptr,
     "Command plugin:window|set_title not allowed by ACL"},
    {"main", "plugin:window|set_fullscreen", nullptr,
     "Command plugin:window|set_fullscreen not allowed by ACL"},
    {"main", "plugin:window|destroy", nullptr, "Command plugin:window|destroy not allowed by ACL"},
    // a room pop-out may do each of these
    {"room-abc", "plugin:window|maximize", nullptr, nullptr},
    {"room-abc", "plugin:window|set_title", nullptr, nullptr},
    {"room-abc", "plugin:window|set_fullscreen", nullptr, nullptr},
    {"room-abc", "plugin:window|destroy", nullptr, nullptr},
    {"room-", "plugin:window|destroy", nullptr, nullptr},
    {"room-x-y.z", "plugin:window|start_resize_dragging", nullptr, nullptr},
    // a room pop-out sets its own minimum size for its compact view; no other window may
    {"room-abc", "plugin:window|set_min_size", nullptr, nullptr},
    {"main", "plugin:window|set_min_size", nullptr,
     "Command plugin:window|set_min_size not allowed by ACL"},
    {"dm-1", "plugin:window|set_min_size", nullptr,
     "Command plugin:window|set_min_size not allowed by ACL"},
    // toasts: listen, read their size, close; nothing that moves, shows or opens
    {"toast-1-2", "plugin:event|listen", nullptr, nullptr},
    {"toast-1-2", "plugin:window|inner_size", nullptr, nullptr},
    {"toast-1-2", "plugin:window|close", nullptr, nullptr},
    {"toast-1-2", "plugin:window|show", nullptr, "Command plugin:window|show not allowed by ACL"},
    {"toast-1-2", "plugin:window|set_position", nullptr,
     "Command plugin:window|set_position not allowed by ACL"},
    {"toast-1-2", "plugin:window|set_size", nullptr,
     "Command plugin:window|set_size not allowed by ACL"},
    {"toast-1-2", "plugin:window|set_focus", nullptr,
     "Command plugin:window|set_focus not allowed by ACL"},
    {"toast-1-2", "plugin:webview|create_webview_window", nullptr,
     "Command plugin:webview|create_webview_window not allowed by ACL"},
    // external links: centre, show, focus, size, drag and open; no position, no minimise
    {"extlink-7", "plugin:window|center", nullptr, nullptr},
    {"extlink-7", "plugin:window|start_dragging", nullptr, nullptr},
    {"extlink-7", "plugin:opener|open_url", "https://example.org/", nullptr},
    {"extlink-7", "plugin:window|set_position", nullptr,
     "Command plugin:window|set_position not allowed by ACL"},
    {"extlink-7", "plugin:window|minimize", nullptr,
     "Command plugin:window|minimize not allowed by ACL"},
    // sign-in notices position themselves but open nothing
    {"authnotice-1", "plugin:window|set_position", nullptr, nullptr},
    {"authnotice-1", "plugin:opener|open_url", "https://example.org/",
     "Command plugin:opener|open_url not allowed by ACL"},
    // labels that match no pattern call nothing
    {"mainx", "plugin:window|is_visible", nullptr,
     "Command plugin:window|is_visible not allowed by ACL"},
    {"room", "plugin:window|is_visible", nullptr,
     "Command plugin:window|is_visible not allowed by ACL"},
    {"ytwatch-1", "plugin:event|listen", nullptr, "Command plugin:event|listen not allowed by ACL"},
    // denied to everyone
    {"main", "plugin:dialog|message", nullptr, "Command plugin:dialog|message not allowed by ACL"},
    {"room-a", "plugin:opener|open_path", nullptr,
     "Command plugin:opener|open_path not allowed by ACL"},
    {"room-a", "plugin:window|set_resizable", nullptr,
     "Command plugin:window|set_resizable not allowed by ACL"},
    {"main", "plugin:window|set_background_color", nullptr,
     "Command plugin:window|set_background_color not allowed by ACL"},
    // the opener's scope
    {"main", "plugin:opener|open_url", "mailto:a@b.c", nullptr},
    {"main", "plugin:opener|open_url", "tel:+15550100", nullptr},
    {"main", "plugin:opener|open_url", "http://example.org/x", nullptr},
    {"main", "plugin:opener|open_url", "javascript:alert(1)",
     "Not allowed to open url javascript:alert(1)"},
    {"main", "plugin:opener|open_url", "file:///etc/passwd",
     "Not allowed to open url file:///etc/passwd"},
    {"dm-5", "plugin:opener|open_url", "ftp://example.org",
     "Not allowed to open url ftp://example.org"},
};

TEST(Capabilities, TableOfWindowsCommandsAndScopes) {
    for (const Case& c : kCases) {
        std::optional<QString> url;
        if (c.url) url = QString::fromUtf8(c.url);
        auto r = context().capabilities.check(c.key, c.label, url);
        SCOPED_TRACE(std::string(c.label) + " " + c.key);
        if (c.expected_error) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().toStdString(), c.expected_error);
        } else {
            EXPECT_TRUE(r.ok()) << r.error().toStdString();
        }
    }
}

TEST(Capabilities, OpenerNamesTheRequestedApplication) {
    auto r = context().capabilities.check("plugin:opener|open_url", "main",
                                          QStringLiteral("file:///x"), "firefox");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Not allowed to open url file:///xfirefox");
}

TEST(Capabilities, WindowCommandsAimAtOtherWindowsOnlyWhereAGrantNamesThem) {
    const std::tuple<const char*, const char*, const char*, bool> cases[] = {
        {"toast-1", "plugin:window|close", "toast-1", true},
        {"toast-1", "plugin:window|close", "main", false},
        {"toast-1", "plugin:window|is_visible", "dm-1", false},
        {"extlink-1", "plugin:window|show", "main", false},
        {"authnotice-1", "plugin:window|set_position", "main", false},
        {"ytwatch-1", "plugin:window|close", "main", false},
        // the main window: what it does to the windows it opens, and nothing more
        {"main", "plugin:window|close", "dm-1", true},
        {"main", "plugin:window|set_focus", "room-a", true},
        {"main", "plugin:window|set_always_on_top", "dm-1", true},
        {"main", "plugin:window|set_position", "toast-1", true},
        {"main", "plugin:window|close", "ytwatch-a-1", true},
        {"main", "plugin:window|set_position", "dm-1", false},
        {"main", "plugin:window|hide", "room-a", false},
        {"main", "plugin:window|show", "authnotice-1", false},
        // pop-outs: never the main window, and of the others only what opening and closing needs
        {"room-a", "plugin:window|destroy", "main", false},
        {"room-a", "plugin:window|set_position", "main", false},
        {"dm-1", "plugin:window|show", "main", false},
        {"dm-1", "plugin:window|close", "main", false},
        {"dm-1", "plugin:window|unminimize", "dmcall-1", true},
        {"avsettings-main", "plugin:window|set_focus", "avsettings-soundcard", true},
        {"dm-1", "plugin:window|hide", "room-a", false},
        {"dm-1", "plugin:window|set_always_on_top", "room-a", false},
        {"dm-1", "plugin:window|destroy", "room-a", false},
        {"dm-1", "plugin:window|close", "room-a", false},
        {"dm-1", "plugin:window|close", "extlink-9", true},
        {"room-a", "plugin:window|set_min_size", "room-a", true},
        {"room-a", "plugin:window|set_min_size", "room-b", false},
        {"room-a", "plugin:window|close", "music-a", true},
        {"room-a", "plugin:window|close", "room-b", true},
        {"room-a", "plugin:window|close", "dm-1", false},
        {"karaoke-a", "plugin:window|close", "ytwatch-a-1", true},
        {"karaoke-a", "plugin:window|set_focus", "ytwatch-a-1", true},
        {"dm-1", "plugin:window|close", "ytwatch-a-1", false},
    };
    for (const auto& [caller, key, target, allowed] : cases) {
        auto r = context().capabilities.check_target(key, caller, target);
        EXPECT_EQ(r.ok(), allowed) << caller << " " << key << " " << target;
        if (!allowed)
            EXPECT_EQ(r.error(), QStringLiteral("Command %1 not allowed by ACL").arg(key));
    }
}

// A window opens the kinds of window its capability names, and no other: a page cannot take up
// the label, and with it the grants, of a kind its window does not open.
TEST(Capabilities, EachWindowOpensOnlyTheKindsItsCapabilityNames) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        // the main window opens every kind
        {"main", "room-a", true},
        {"main", "settings-self", true},
        {"main", "toast-1", true},
        {"main", "authnotice-1", true},
        {"main", "ytwatch-a-1", true},
        {"main", "main", false},
        // what every pop-out opens: profiles, the gift window, the shop, the link check
        {"dm-1", "profile-2", true},
        {"whatsnew-self", "gift-self", true},
        {"ntt-a", "services-self", true},
        {"dmcall-1", "extlink-3", true},
        // and each kind its own
        {"dm-1", "dmcall-1", true},
        {"rooms-self", "room-a", true},
        {"roominvite-ping-a", "room-a", true},
        {"connections-self", "dm-1", true},
        {"room-a", "room-b", true},
        {"room-a", "cam-a-1", true},
        {"room-a", "karaoke-a", true},
        {"room-a", "avsettings-main", true},
        {"screen-a-1", "viewers-a", true},
        {"karaoke-a", "ytwatch-a-1", true},
        {"avsettings-main", "avsettings-soundcard", true},
        {"services-self", "wallet-self", true},
        {"profile-1", "editprofile-self", true},
        {"settings-self", "auditlogs-self", true},
        // nothing else
        {"dm-1", "room-a", false},
        {"dm-1", "dm-2", false},
        {"dm-1", "settings-self", false},
        {"dm-1", "karaoke-a", false},
        {"dm-1", "ytwatch-a-1", false},
        {"dm-1", "toast-1", false},
        {"dm-1", "authnotice-1", false},
        {"dm-1", "main", false},
        {"room-a", "ytwatch-a-1", false},
        {"room-a", "roominvite-ping-a", false},
        {"profile-1", "dmcall-1", false},
        {"gift-self", "wallet-self", false},
        {"toast-1", "profile-2", false},
        {"extlink-1", "extlink-2", false},
        {"authnotice-1", "authnotice-2", false},
        {"ytwatch-a-1", "ytwatch-a-2", false},
        {"mainx", "room-a", false},
    };
    for (const auto& [caller, label, allowed] : cases)
        EXPECT_EQ(context().capabilities.may_open(caller, label), allowed)
            << caller << " " << label;
}

TEST(LabelPattern, StarMatchesAnyRunAndNothingElseIsSpecial) {
    EXPECT_TRUE(fw::LabelPattern("room-*").matches("room-"));
    EXPECT_TRUE(fw::LabelPattern("room-*").matches("room-a*b?c"));
    EXPECT_FALSE(fw::LabelPattern("room-*").matches("xroom-a"));
    EXPECT_FALSE(fw::LabelPattern("main").matches("mainx"));
    EXPECT_TRUE(fw::LabelPattern("a.b").matches("a.b"));
    EXPECT_FALSE(fw::LabelPattern("a.b").matches("axb"));
}

}  // namespace
