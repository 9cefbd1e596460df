#include "shell/secondary_window.h"

#include <QFile>

#include "framework/context.h"
#include "shell/commands.h"
#include "shell/session_data_store.h"

// The shell's page scripts are a Qt resource of this static library, which the linker keeps
// only when something names it (from the global namespace).
static void init_shell_resources() {
    Q_INIT_RESOURCE(shell_js);
}

namespace shell {

const QString& secondary_window_script() {
    static const QString script = [] {
        init_shell_resources();
        QFile f(QStringLiteral(":/shell/secondary-window.js"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }();
    return script;
}

void add_secondary_window_shim(fw::WindowBuildOptions& options) {
    options.init_scripts << secondary_window_script();
}

CommandResult create_secondary_window(fw::AppHandle& app, const QString& caller,
                                      const QJsonObject& options) {
    // Read as a page's options: the keys only the shell may set (proxy, data directory,
    // browser arguments, user agent, devtools, data store) are dropped, not obeyed.
    auto config = fw::WindowConfig::from_page_json(options);
    if (!config)
        return fw::err(
            QStringLiteral("invalid args `options` for command `create_secondary_window`: %1")
                .arg(config.error()));
    // This stands in for the framework's window constructor, under the same grants: a window
    // opens only the kinds of window its capability names.
    if (!app.context().capabilities.may_open(caller, config.value().label))
        return fw::err(fw::not_allowed(QStringLiteral("create_secondary_window")));
    const auto* store = app.state().get<SessionDataStore>();
    if (!store || !store->id)
        return fw::err(QStringLiteral("create_secondary_window: not a secondary macOS instance"));
    fw::WindowConfig window = std::move(config).value();
    window.data_store_identifier = store->id;
    fw::WindowBuildOptions build;
    add_secondary_window_shim(build);
    if (auto built = app.build_window(window, build); !built) return fw::err(built.error());
    return QJsonValue();
}

}  // namespace shell
