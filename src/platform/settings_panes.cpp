#include "platform/settings_panes.h"

#include <QStandardPaths>

#include "platform/process.h"

namespace platform {

void open_settings_pane(SettingsPane pane) {
    // GNOME's settings have a panel for each; other desktops have no common one to open.
    const QString gnome = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    if (gnome.isEmpty()) return;
    spawn_detached(gnome, {pane == SettingsPane::Microphone ? QStringLiteral("sound")
                                                            : QStringLiteral("universal-access")});
}

}  // namespace platform
