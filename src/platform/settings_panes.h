// The system's privacy settings panes. On Linux the nearest desktop settings panel is opened
// when the desktop has one; failures are not reported.
#pragma once

#include <QString>

namespace platform {

enum class SettingsPane { Microphone, Accessibility };

// The macOS pane address the shell asks for; kept as the identity of each pane.
QString settings_pane_url(SettingsPane pane);
void open_settings_pane(SettingsPane pane);

}  // namespace platform
