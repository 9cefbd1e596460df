#include "shell/router.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <map>

#include "framework/args.h"
#include "framework/context.h"
#include "platform/accessibility.h"
#include "platform/settings_panes.h"
#include "shell/commands.h"
#include "shell/pinned_windows.h"
#include "shell/session_lock.h"
#include "shell/setup.h"
#include "shell/transfer_pool.h"
#include "shell/tray.h"

#ifndef QV_DEFAULT_SERVER_URL
#error "QV_DEFAULT_SERVER_URL is set by the build"
#endif

namespace shell {
namespace {

// The calling window, which a few commands act on.
fw::Result<QString> calling_window(const fw::InvokeMessage& msg) {
    if (msg.window_label.isEmpty())
        return fw::err(QStringLiteral("current webview is not a WebviewWindow"));
    return msg.window_label;
}

using fw::Args;

using Body = std::function<CommandResult(fw::AppHandle&, const fw::InvokeMessage&)>;
struct Command {
    bool task;
    Body body;
};

// Tasks that are network transfers: they run on threads of their own, never on the worker pool.
bool is_transfer(const QString& name) {
    return name == u"save_image_to_downloads" || name == u"download_and_install_update";
}

template <class T>
T& state(fw::AppHandle& app) {
    return *app.state().get<T>();
}

#define TRY(var, expr) \
    auto var = (expr); \
    if (!var) return fw::err(var.error())

const std::map<QString, Command>& table() {
    using A = fw::AppHandle;
    using M = fw::InvokeMessage;
    static const std::map<QString, Command> kTable = {
        {"quit_app", {false, nullptr}},  // answered by the process ending, see below
        {"confirm_quit", {true, [](A& app, const M&) { return confirm_quit(app); }}},
        {"is_app_store", {false, [](A&, const M&) -> CommandResult { return QJsonValue(false); }}},
        {"os_perf_tier", {false, [](A&, const M&) { return os_perf_tier(); }}},
        {"low_end_info", {false, nullptr}},  // answered as JSON text, see below
        {"show_main_window",
         {false,
          [](A& app, const M&) -> CommandResult {
              if (app.has_window(QStringLiteral("main")))
                  bring_window_forward(app, QStringLiteral("main"));
              return QJsonValue();
          }}},
        {"set_low_end_pref",
         {false,
          [](A&, const M& m) -> CommandResult {
              TRY(pref, Args(m).text("pref"));
              return set_low_end_pref(pref.value());
          }}},
        {"get_mac_addresses", {false, [](A&, const M&) { return get_mac_addresses(); }}},
        {"set_window_pinned",
         {false,
          [](A& app, const M& m) -> CommandResult {
              TRY(label, calling_window(m));
              TRY(pinned, Args(m).boolean("pinned"));
              return set_window_pinned(app, state<PinnedWindows>(app), label.value(),
                                       pinned.value());
          }}},
        {"default_server_url",
         {false,
          [](A&, const M&) -> CommandResult {
              return QJsonValue(QStringLiteral(QV_DEFAULT_SERVER_URL));
          }}},
        {"acquire_login_lock",
         {false,
          [](A& app, const M& m) -> CommandResult {
              TRY(username, Args(m).text("username"));
              return acquire_login_lock(app, state<SessionLock>(app), username.value());
          }}},
        {"release_login_lock",
         {false, [](A& app, const M&) { return release_login_lock(state<SessionLock>(app)); }}},
        {"get_saved_password",
         {false,
          [](A&, const M& m) -> CommandResult {
              TRY(username, Args(m).text("username"));
              return get_saved_password(username.value());
          }}},
        {"save_saved_password",
         {false,
          [](A&, const M& m) -> CommandResult {
              TRY(username, Args(m).text("username"));
              TRY(password, Args(m).text("password"));
              return save_saved_password(username.value(), password.value());
          }}},
        {"delete_saved_password",
         {false,
          [](A&, const M& m) -> CommandResult {
              TRY(username, Args(m).text("username"));
              return delete_saved_password(username.value());
          }}},
        {"inject_input_event",
         {false,
          [](A&, const M& m) -> CommandResult {
              TRY(event, Args(m).value("event"));
              return inject_input_event(event.value());
          }}},
        {"accessibility_trusted",
         {false,
          [](A&, const M&) -> CommandResult {
              return QJsonValue(platform::accessibility_trusted());
          }}},
        {"save_image_to_downloads",
         {true,
          [](A&, const M& m) -> CommandResult {
              TRY(url, Args(m).text("url"));
              return save_image_to_downloads(url.value());
          }}},
        {"grant_media_permissions",
         {true,
          [](A& app, const M& m) -> CommandResult {
              TRY(label, calling_window(m));
              TRY(origin, Args(m).text("origin"));
              return grant_media_permissions(app, label.value(), origin.value());
          }}},
        {"create_secondary_window",
         {true,
          [](A& app, const M& m) -> CommandResult {
              TRY(options, Args(m).object("options"));
              return create_secondary_window(app, m.window_label, options.value());
          }}},
        {"open_microphone_settings",
         {false,
          [](A&, const M&) -> CommandResult {
              platform::open_settings_pane(platform::SettingsPane::Microphone);
              return QJsonValue();
          }}},
        {"open_accessibility_settings",
         {false,
          [](A&, const M&) -> CommandResult {
              platform::open_settings_pane(platform::SettingsPane::Accessibility);
              return QJsonValue();
          }}},
        {"download_and_install_update",
         {true,
          [](A& app, const M& m) -> CommandResult {
              TRY(url, Args(m).text("url"));
              return download_and_install_update(app, url.value(),
                                                 [&app] { release_instance_slot(app); });
          }}},
    };
    return kTable;
}

#undef TRY

void settle(const fw::InvokeMessage& msg, const CommandResult& r) {
    if (r)
        msg.resolver.resolve(r.value());
    else
        msg.resolver.reject(r.error());
}

}  // namespace

QStringList command_names() {
    QStringList out;
    for (const auto& [name, cmd] : table()) out << name;
    return out;
}

// Commands that reach the sign-in lock, the saved passwords, the installed program, the process
// and this machine's input answer only the windows that the capability files grant them to.
bool is_guarded_command(const QString& name) {
    static const QStringList kGuarded = {"acquire_login_lock",
                                         "release_login_lock",
                                         "get_saved_password",
                                         "save_saved_password",
                                         "delete_saved_password",
                                         "download_and_install_update",
                                         "quit_app",
                                         "confirm_quit",
                                         "inject_input_event"};
    return kGuarded.contains(name);
}

bool is_task_command(const QString& name) {
    auto it = table().find(name);
    return it != table().end() && it->second.task;
}

bool app_invoke_handler(fw::AppHandle& app, fw::InvokeMessage msg) {
    if (!msg.app_origin) {
        msg.resolver.reject(fw::not_allowed(msg.cmd));
        return true;
    }
    auto it = table().find(msg.cmd);
    if (it == table().end()) return false;
    if (is_guarded_command(msg.cmd)) {
        if (auto allowed = app.context().capabilities.check(msg.cmd, msg.window_label); !allowed) {
            msg.resolver.reject(allowed.error());
            return true;
        }
    }
    const Command& cmd = it->second;
    if (msg.cmd == u"quit_app") {
        app.exit(0);  // the caller's promise stays unsettled: the process is gone first
        return true;
    }
    if (msg.cmd == u"low_end_info") {  // as text, so that the report's keys keep their order
        msg.resolver.resolve_json(low_end_info_json());
        return true;
    }
    if (!cmd.task) {
        settle(msg, cmd.body(app, msg));
        return true;
    }
    const bool transfer = is_transfer(msg.cmd);
    auto task = [&app, body = cmd.body, msg = std::move(msg)] { settle(msg, body(app, msg)); };
    if (transfer)
        run_transfer(std::move(task));
    else
        app.spawn(std::move(task));
    return true;
}

}  // namespace shell
