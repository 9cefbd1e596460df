// Remote input for real: events injected into a private X server and seen by a plain X client.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QStringList>
#include <chrono>

#include "platform/accessibility.h"
#include "shell/input_injection.h"
#include "xvfb.h"

// X headers last: their macros collide with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <xkbcommon/xkbcommon.h>

namespace {

// A window covering the screen that notes pointer, button and typed-key events as text.
class Observer {
  public:
    explicit Observer(const QString& display) {
        display_ = XOpenDisplay(display.toLocal8Bit().constData());
        if (!display_) return;
        const int screen = DefaultScreen(display_);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.event_mask = PointerMotionMask | ButtonPressMask | ButtonReleaseMask |
                                KeyPressMask | StructureNotifyMask;
        window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0,
                                DisplayWidth(display_, screen), DisplayHeight(display_, screen), 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised(display_, window_);
        XEvent event;
        do XWindowEvent(display_, window_, StructureNotifyMask, &event);
        while (event.type != MapNotify);
        XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
    }
    ~Observer() {
        if (display_) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }

    // The events seen until `count` have come or the deadline passed, joined for comparison.
    std::string take(int count) {
        QStringList seen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (seen.size() < count && std::chrono::steady_clock::now() < deadline) {
            if (!XPending(display_)) {
                pollfd fd{ConnectionNumber(display_), POLLIN, 0};
                poll(&fd, 1, 100);
                continue;
            }
            XEvent event;
            XNextEvent(display_, &event);
            switch (event.type) {
                case MotionNotify: {
                    // A move to where the pointer already is still reports motion; keep changes
                    // only.
                    const QString at = QStringLiteral("motion %1 %2")
                                           .arg(event.xmotion.x_root)
                                           .arg(event.xmotion.y_root);
                    if (at != last_motion_) seen << at;
                    last_motion_ = at;
                    break;
                }
                case ButtonPress:
                    seen << QStringLiteral("press %1").arg(event.xbutton.button);
                    break;
                case ButtonRelease:
                    seen << QStringLiteral("release %1").arg(event.xbutton.button);
                    break;
                case KeyPress: {
                    KeySym sym = NoSymbol;
                    char text[16];
                    XLookupString(&event.xkey, text, sizeof text, &sym, nullptr);
                    const char32_t ch = xkb_keysym_to_utf32(sym);
                    if (ch > U' ') seen << QStringLiteral("type ") + QString::fromUcs4(&ch, 1);
                    break;
                }
                case MappingNotify:
                    XRefreshKeyboardMapping(&event.xmapping);
                    break;
            }
        }
        return seen.join(", ").toStdString();
    }

  private:
    Display* display_ = nullptr;
    Window window_ = 0;
    QString last_motion_;
};

class XTestInput : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = Xvfb::start();
        if (!server_) GTEST_SKIP() << "Xvfb is not available";
        saved_display_ = qgetenv("DISPLAY");
        qputenv("DISPLAY", server_->display().toLocal8Bit());
        observer_ = std::make_unique<Observer>(server_->display());
        ASSERT_TRUE(observer_->ok());
    }
    void TearDown() override {
        observer_.reset();
        if (server_) qputenv("DISPLAY", saved_display_);
        server_.reset();
    }

    void inject(const char* event) {
        const auto result = shell::inject_input_event(QJsonDocument::fromJson(event).object());
        ASSERT_TRUE(result.ok()) << event << ": " << result.error().toStdString();
    }

    std::unique_ptr<Xvfb> server_;
    QByteArray saved_display_;
    std::unique_ptr<Observer> observer_;
};

TEST_F(XTestInput, MovesClicksScrollsAndTypes) {
    EXPECT_TRUE(platform::accessibility_trusted());

    inject(R"({"kind":"move","x":100,"y":200})");
    EXPECT_EQ(observer_->take(1), "motion 100 200");

    inject(R"({"kind":"down","x":300,"y":310})");
    inject(R"({"kind":"up","x":300,"y":310})");
    inject(R"({"kind":"down","button":"right"})");
    inject(R"({"kind":"up","button":"right"})");
    inject(R"({"kind":"down","button":"middle"})");
    inject(R"({"kind":"up","button":"middle"})");
    EXPECT_EQ(observer_->take(7),
              "motion 300 310, press 1, release 1, press 3, release 3, press 2, release 2");

    inject(R"({"kind":"wheel","deltaY":8})");
    inject(R"({"kind":"wheel","deltaY":-4})");
    EXPECT_EQ(observer_->take(6), "press 5, release 5, press 5, release 5, press 4, release 4");

    // "é" and "ж" are not on the server's US layout; "A" needs Shift.
    for (const char* key : {"a", "A", "é", "ж", "é"}) {
        const QByteArray event = QByteArray(R"({"kind":"keydown","key":")") + key + "\"}";
        inject(event.constData());
    }
    EXPECT_EQ(observer_->take(5), "type a, type A, type é, type ж, type é");
}

TEST_F(XTestInput, UntrustedWithoutAReachableDisplay) {
    qputenv("DISPLAY", ":65000");
    EXPECT_FALSE(platform::accessibility_trusted());
    const auto result =
        shell::inject_input_event(QJsonDocument::fromJson(R"({"kind":"move"})").object());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "the application does not have the permission to simulate input");
}

}  // namespace
