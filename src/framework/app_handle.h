// What the shell may ask of the running application. The Qt application implements it; tests
// implement it with fakes. Every window operation names its window by label, is safe to call
// from any thread (it is carried out on the main thread) and fails when the window is gone.
#pragma once

#include <QImage>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "framework/result.h"
#include "framework/state.h"
#include "framework/window_config.h"

namespace fw {

struct AppContext;

struct MenuItem {
    enum class Kind { Item, Separator };
    Kind kind = Kind::Item;
    QString id;
    QString text;
    bool enabled = true;

    static MenuItem item(QString id, QString text, bool enabled = true) {
        return {Kind::Item, std::move(id), std::move(text), enabled};
    }
    static MenuItem separator() { return {Kind::Separator, {}, {}, true}; }
    bool operator==(const MenuItem&) const = default;
};
using Menu = std::vector<MenuItem>;

struct TrayIconEvent {
    enum class Kind { Click, DoubleClick, Enter, Move, Leave };
    enum class Button { Left, Right, Middle };
    enum class State { Up, Down };
    Kind kind = Kind::Click;
    Button button = Button::Left;
    State state = State::Up;
};

struct TrayConfig {
    QString id;
    QImage icon;
    QString tooltip;
    Menu menu;
    bool menu_on_left_click = true;
    std::function<void(const QString& item_id)> on_menu_event;
    std::function<void(const TrayIconEvent&)> on_icon_event;
};

struct MessageDialog {
    enum class Kind { Info, Warning, Error };
    QString title;
    QString message;
    Kind kind = Kind::Info;
    QString ok_label;      // the affirmative button
    QString cancel_label;  // empty: no cancel button
    QString parent_label;  // empty: no parent window
};

struct WindowBuildOptions {
    QStringList init_scripts;  // main frame only, before the page's own scripts, every load
};

struct RunEvent {
    // Reopen: the application was started again while it runs (has_visible_windows: any of its
    // windows is on screen, neither hidden nor minimised).
    enum class Kind { ExitRequested, Reopen, Other };
    Kind kind = Kind::Other;
    int exit_code = 0;
    bool has_visible_windows = false;
    bool exit_prevented = false;
    void prevent_exit() { exit_prevented = true; }
};

struct WindowEvent {
    // Hidden: the application hid the window (a window the system minimised is not hidden).
    enum class Kind { FocusChanged, Destroyed, Hidden, Other };
    Kind kind = Kind::Other;
    bool focused = false;
};

class AppHandle {
  public:
    virtual ~AppHandle() = default;

    virtual StateRegistry& state() = 0;
    virtual const AppContext& context() const = 0;

    // Windows, by label.
    virtual QStringList window_labels() = 0;  // every web-view window
    virtual bool has_window(const QString& label) = 0;
    virtual Result<bool> is_minimized(const QString& label) = 0;
    virtual Result<bool> is_visible(const QString& label) = 0;
    virtual Result<QString> title(const QString& label) = 0;
    virtual Result<void> show(const QString& label) = 0;
    virtual Result<void> hide(const QString& label) = 0;
    virtual Result<void> set_focus(const QString& label) = 0;
    virtual Result<void> minimize(const QString& label) = 0;
    virtual Result<void> unminimize(const QString& label) = 0;
    virtual Result<void> set_always_on_top(const QString& label, bool on_top) = 0;
    virtual Result<void> build_window(const WindowConfig& config,
                                      const WindowBuildOptions& options) = 0;

    // Events to every window, or to the windows of one label.
    virtual Result<void> emit_all(const QString& event, const QJsonValue& payload) = 0;
    virtual Result<void> emit_to(const QString& label, const QString& event,
                                 const QJsonValue& payload) = 0;
    // To every window, the payload given as JSON text, so that its object keys reach the pages
    // in the order they were written (a QJsonObject sorts them).
    virtual Result<void> emit_all_json(const QString& event, const QByteArray& payload) = 0;

    // Threads: run a closure on the main thread (false when the loop is gone); run a task on
    // the worker pool.
    virtual bool run_on_main(std::function<void()> fn) = 0;
    virtual void spawn(std::function<void()> task) = 0;

    // Tray, dialogs, process.
    virtual Result<void> build_tray(TrayConfig config) = 0;
    virtual bool has_tray(const QString& id) = 0;
    // Whether the desktop has a system tray host now. Without one a tray icon is not shown; it
    // appears once a host does.
    virtual bool tray_available() = 0;
    virtual Result<void> set_tray_menu(const QString& id, const Menu& menu) = 0;
    // Shows the dialog from the main thread and calls back with true for the affirmative
    // button; false for cancel, or when the dialog cannot be shown.
    virtual void message_dialog(const MessageDialog& dialog, std::function<void(bool)> answer) = 0;
    virtual QImage default_window_icon() const = 0;
    // The per-application data folder; an error when it cannot be determined.
    virtual Result<QString> app_data_dir() const = 0;
    // Takes later starts of the application that reach this local socket (see
    // reopen_channel.h) and raises the reopen run event for each.
    virtual Result<void> listen_for_reopen(const QString& socket_path) = 0;
    // Takes no later start from now on, not even one already connected: the copy is about to end
    // (it quits, or hands over to an update), and a start it answered would open nothing. Safe
    // from any thread; ending the process (exit) does it first.
    virtual void stop_listening_for_reopen() = 0;
    // Ends the process with this status. Called off the main thread it never returns; on the
    // main thread it returns at once and the process ends as soon as control is back in the
    // event loop (so that no page is torn down under its own call).
    virtual void exit(int status) = 0;
};

}  // namespace fw
