// A scriptable stand-in for the running application: windows with flags, recorded events,
// dialogs answered from a queue, and main-thread closures run at once.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "framework/app_handle.h"
#include "framework/context.h"

struct FakeWindow {
    QString title;
    bool minimized = false;
    bool visible = true;
    bool focused = false;
    bool always_on_top = false;
    bool fail_queries = false;  // every query of this window fails
};

struct ExitCalled : std::runtime_error {
    int status;
    explicit ExitCalled(int s) : std::runtime_error("exit"), status(s) {}
};

class FakeApp : public fw::AppHandle {
  public:
    struct Emitted {
        QString target;  // empty: every window
        QString event;
        QJsonValue payload;
        QByteArray payload_json;  // as given, when the payload came as JSON text
    };

    fw::StateRegistry states;
    fw::AppContext ctx;
    QMap<QString, FakeWindow> windows;
    QStringList calls;  // "show:main", "set_always_on_top:dm-1=true", ...
    std::vector<Emitted> emitted;
    std::deque<bool> dialog_answers;  // empty: the dialog cannot be shown (answers false)
    bool drop_dialogs = false;        // the answer callback is dropped without being called
    std::vector<fw::MessageDialog> dialogs;
    std::vector<fw::WindowConfig> built;
    std::vector<fw::WindowBuildOptions> built_options;
    QString build_error;  // non-empty: build_window fails with it
    std::vector<fw::TrayConfig> trays;
    std::vector<fw::Menu> tray_menus;
    QString data_dir = QStringLiteral("/nonexistent");
    bool data_dir_ok = true;
    std::vector<int> exits;       // statuses of exits called off the test's thread
    bool tray_host = true;        // whether the desktop has a system tray host
    QStringList reopen_sockets;   // where the application listens for later starts
    bool reopen_stopped = false;  // it no longer takes later starts
    mutable std::mutex mu;

    fw::StateRegistry& state() override { return states; }
    const fw::AppContext& context() const override { return ctx; }

    QStringList window_labels() override {
        std::lock_guard l(mu);
        return windows.keys();
    }
    bool has_window(const QString& label) override {
        std::lock_guard l(mu);
        return windows.contains(label);
    }
    fw::Result<bool> is_minimized(const QString& label) override {
        return query<bool>(label, [](const FakeWindow& w) { return w.minimized; });
    }
    fw::Result<bool> is_visible(const QString& label) override {
        return query<bool>(label, [](const FakeWindow& w) { return w.visible; });
    }
    fw::Result<QString> title(const QString& label) override {
        return query<QString>(label, [](const FakeWindow& w) { return w.title; });
    }
    fw::Result<void> show(const QString& label) override {
        return act(QStringLiteral("show"), label, [](FakeWindow& w) { w.visible = true; });
    }
    fw::Result<void> hide(const QString& label) override {
        return act(QStringLiteral("hide"), label, [](FakeWindow& w) { w.visible = false; });
    }
    fw::Result<void> set_focus(const QString& label) override {
        return act(QStringLiteral("set_focus"), label, [](FakeWindow& w) { w.focused = true; });
    }
    fw::Result<void> minimize(const QString& label) override {
        return act(QStringLiteral("minimize"), label, [](FakeWindow& w) { w.minimized = true; });
    }
    fw::Result<void> unminimize(const QString& label) override {
        return act(QStringLiteral("unminimize"), label, [](FakeWindow& w) { w.minimized = false; });
    }
    fw::Result<void> set_always_on_top(const QString& label, bool on_top) override {
        return act(
            QStringLiteral("set_always_on_top"), label + (on_top ? "=true" : "=false"),
            [on_top](FakeWindow& w) { w.always_on_top = on_top; }, label);
    }
    fw::Result<void> build_window(const fw::WindowConfig& config,
                                  const fw::WindowBuildOptions& options) override {
        std::lock_guard l(mu);
        if (!build_error.isEmpty()) return fw::err(build_error);
        if (windows.contains(config.label))
            return fw::err(
                QStringLiteral("a window with label `%1` already exists").arg(config.label));
        built.push_back(config);
        built_options.push_back(options);
        windows[config.label] = FakeWindow{config.title, false, config.visible};
        return {};
    }
    fw::Result<void> emit_all(const QString& event, const QJsonValue& payload) override {
        std::lock_guard l(mu);
        emitted.push_back({{}, event, payload});
        return {};
    }
    fw::Result<void> emit_to(const QString& label, const QString& event,
                             const QJsonValue& payload) override {
        std::lock_guard l(mu);
        emitted.push_back({label, event, payload});
        return {};
    }
    fw::Result<void> emit_all_json(const QString& event, const QByteArray& payload) override {
        std::lock_guard l(mu);
        const QJsonArray wrapped = QJsonDocument::fromJson("[" + payload + "]").array();
        emitted.push_back({{}, event, wrapped.isEmpty() ? QJsonValue() : wrapped.first(), payload});
        return {};
    }
    bool run_on_main(std::function<void()> fn) override {
        fn();
        return true;
    }
    void spawn(std::function<void()> task) override { task(); }
    fw::Result<void> build_tray(fw::TrayConfig config) override {
        std::lock_guard l(mu);
        trays.push_back(std::move(config));
        return {};
    }
    bool has_tray(const QString& id) override {
        std::lock_guard l(mu);
        for (const auto& t : trays)
            if (t.id == id) return true;
        return false;
    }
    bool tray_available() override { return tray_host; }
    fw::Result<void> set_tray_menu(const QString&, const fw::Menu& menu) override {
        std::lock_guard l(mu);
        tray_menus.push_back(menu);
        return {};
    }
    void message_dialog(const fw::MessageDialog& dialog,
                        std::function<void(bool)> answer) override {
        bool a = false;
        {
            std::lock_guard l(mu);
            dialogs.push_back(dialog);
            if (drop_dialogs) return;
            if (!dialog_answers.empty()) {
                a = dialog_answers.front();
                dialog_answers.pop_front();
            }
        }
        answer(a);
    }
    QImage default_window_icon() const override { return ctx.default_window_icon; }
    fw::Result<QString> app_data_dir() const override {
        if (!data_dir_ok) return fw::err(QStringLiteral("no application data folder"));
        return data_dir;
    }
    fw::Result<void> listen_for_reopen(const QString& socket_path) override {
        std::lock_guard l(mu);
        reopen_sockets << socket_path;
        return {};
    }
    void stop_listening_for_reopen() override {
        std::lock_guard l(mu);
        reopen_stopped = true;
    }
    // On the test's own thread the exit throws, so the test can go on. From any other thread it
    // never returns, as the real one: the call is recorded and the thread parks.
    [[noreturn]] void exit(int status) override {
        if (std::this_thread::get_id() == test_thread_) throw ExitCalled(status);
        {
            // Notified under the lock: once the waiter wakes, this thread no longer touches us.
            std::lock_guard l(mu);
            exits.push_back(status);
            exited_.notify_all();
        }
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    // Waits until an exit from another thread was recorded; false at the deadline.
    bool wait_for_exit(std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
        std::unique_lock l(mu);
        return exited_.wait_for(l, deadline, [this] { return !exits.empty(); });
    }

  private:
    const std::thread::id test_thread_ = std::this_thread::get_id();
    std::condition_variable exited_;

    template <class T, class F>
    fw::Result<T> query(const QString& label, F get) {
        std::lock_guard l(mu);
        auto it = windows.find(label);
        if (it == windows.end()) return fw::err(QStringLiteral("window not found"));
        if (it->fail_queries) return fw::err(QStringLiteral("query failed"));
        return T(get(*it));
    }
    template <class F>
    fw::Result<void> act(const QString& op, const QString& what, F change, QString label = {}) {
        if (label.isEmpty()) label = what;
        std::lock_guard l(mu);
        calls << op + u':' + what;
        auto it = windows.find(label);
        if (it == windows.end()) return fw::err(QStringLiteral("window not found"));
        change(*it);
        return {};
    }
};
