// The application builder and the running Qt application: windows by label, the command
// bridge with its origin and capability checks, events, tray, dialogs and the worker pool.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "framework/app_handle.h"
#include "framework/context.h"
#include "framework/invoke.h"
#include "framework/origin_policy.h"
#include "framework/web_window.h"

class QApplication;
class QWebEngineProfile;
class QSystemTrayIcon;
class QMenu;

namespace fw {

class WebWindow;
class Application;
class ReopenServer;

// The per-application data folder of an identifier: $XDG_DATA_HOME/<identifier>, by default
// ~/.local/share/<identifier>; an error without a home folder.
Result<QString> app_data_dir_of(const QString& identifier);

using CommandHandler = std::function<bool(AppHandle&, InvokeMessage)>;
using WindowEventHandler =
    std::function<void(AppHandle&, const QString& label, const WindowEvent&)>;
using SetupFn = std::function<Result<void>(AppHandle&)>;
using RunEventHandler = std::function<void(AppHandle&, RunEvent&)>;

enum class Plugin { Opener, Dialog };

class Builder {
  public:
    Builder(int& argc, char** argv);

    Builder& plugin(Plugin p);
    template <class T>
    Builder& manage(std::shared_ptr<T> state) {
        states_.manage<T>(std::move(state));
        return *this;
    }
    Builder& invoke_handler(CommandHandler h);
    Builder& on_window_event(WindowEventHandler h);
    Builder& setup(SetupFn fn);
    // Where downloads from the application's pages are saved.
    Builder& downloads_folder(std::function<std::optional<QString>()> fn);

    // Creates the application object; fails when Qt cannot start (no display, ...).
    Result<std::unique_ptr<Application>> build(AppContext context);

  private:
    friend class Application;
    int& argc_;
    char** argv_;
    bool opener_ = false, dialog_ = false;
    StateRegistry states_;
    CommandHandler invoke_handler_;
    WindowEventHandler window_event_handler_;
    SetupFn setup_;
    std::function<std::optional<QString>()> downloads_folder_;
};

class Application : public QObject, public AppHandle {
    Q_OBJECT
  public:
    ~Application() override;

    // Runs the event loop on the main thread; setup runs once the loop has started. Returns
    // only when an exit request was not prevented, with its code.
    int run(RunEventHandler handler);

    // AppHandle
    StateRegistry& state() override { return states_; }
    const AppContext& context() const override { return ctx_; }
    QStringList window_labels() override;
    bool has_window(const QString& label) override;
    Result<bool> is_minimized(const QString& label) override;
    Result<bool> is_visible(const QString& label) override;
    Result<QString> title(const QString& label) override;
    Result<void> show(const QString& label) override;
    Result<void> hide(const QString& label) override;
    Result<void> set_focus(const QString& label) override;
    Result<void> minimize(const QString& label) override;
    Result<void> unminimize(const QString& label) override;
    Result<void> set_always_on_top(const QString& label, bool on_top) override;
    Result<void> build_window(const WindowConfig& config,
                              const WindowBuildOptions& options) override;
    Result<void> emit_all(const QString& event, const QJsonValue& payload) override;
    Result<void> emit_to(const QString& label, const QString& event,
                         const QJsonValue& payload) override;
    Result<void> emit_all_json(const QString& event, const QByteArray& payload) override;
    bool run_on_main(std::function<void()> fn) override;
    void spawn(std::function<void()> task) override;
    Result<void> build_tray(TrayConfig config) override;
    bool has_tray(const QString& id) override;
    bool tray_available() override;
    Result<void> set_tray_menu(const QString& id, const Menu& menu) override;
    void message_dialog(const MessageDialog& dialog, std::function<void(bool)> answer) override;
    QImage default_window_icon() const override { return ctx_.default_window_icon; }
    Result<QString> app_data_dir() const override;
    Result<void> listen_for_reopen(const QString& socket_path) override;
    void stop_listening_for_reopen() override;
    void exit(int status) override;

    // Used by the framework's own commands.
    WebWindow* window(const QString& label) const;
    bool is_app_origin(const QUrl& url) const { return origin_.contains(url); }
    void emit_window_event(WebWindow* w, const QString& event, const QJsonValue& payload);
    const QString& app_origin() const { return app_origin_; }

  private:
    friend class Builder;
    Application(Builder& b, AppContext ctx, QApplication* qapp);

    void on_page_call(WebWindow* w, const QString& text);
    void open_external(WebWindow* w, const QUrl& url);
    void deliver(const QString& target, const QString& event, const QByteArray& payload_json);
    QWebEngineProfile* profile_for(const std::optional<QByteArray>& id);
    QString framework_script_for(const QString& label) const;
    void on_window_destroyed(const QString& label);
    void raise_reopen();
    // Main thread: keeps every page's view of the tray host current.
    void watch_tray_host();
    [[noreturn]] void shutdown_and_exit(int status);
    // Runs f on the main thread and waits for its answer; at once when already there.
    template <class F>
    auto on_main(F f) -> decltype(f()) {
        if (QThread::currentThread() == thread()) return f();
        using R = decltype(f());
        if constexpr (std::is_void_v<R>) {
            QMetaObject::invokeMethod(
                this, [&] { f(); }, Qt::BlockingQueuedConnection);
        } else {
            std::optional<R> out;
            QMetaObject::invokeMethod(
                this, [&] { out.emplace(f()); }, Qt::BlockingQueuedConnection);
            return std::move(*out);
        }
    }

    // Runs f on the window of this label, on the main thread; an error when there is none.
    template <class T, class F>
    Result<T> with_window(const QString& label, F f) {
        return on_main([&]() -> Result<T> {
            WebWindow* w = window(label);
            if (!w) return err(QStringLiteral("window not found"));
            if constexpr (std::is_void_v<T>) {
                f(*w);
                return {};
            } else {
                return f(*w);
            }
        });
    }

    QApplication* qapp_;
    AppContext ctx_;
    StateRegistry states_;
    bool opener_, dialog_;
    CommandHandler invoke_handler_;
    WindowEventHandler window_event_handler_;
    SetupFn setup_;
    RunEventHandler run_event_handler_;
    std::function<std::optional<QString>()> downloads_folder_;
    AppOrigin origin_;
    QString app_origin_;
    QString framework_script_;
    std::map<QString, QPointer<WebWindow>> windows_;
    std::map<QByteArray, QWebEngineProfile*> profiles_;
    struct Tray {
        TrayConfig config;
        QSystemTrayIcon* icon = nullptr;
        QMenu* menu = nullptr;
    };
    std::map<QString, std::unique_ptr<Tray>> trays_;
    bool tray_host_ = true;           // main thread only; as last seen by watch_tray_host
    ReopenServer* reopen_ = nullptr;  // made by the constructor, never replaced
    bool exiting_ = false;            // main thread only
    std::atomic<bool> exit_started_{false};
};

}  // namespace fw
