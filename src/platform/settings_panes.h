// The system's privacy settings panes. On Linux the nearest desktop settings panel is opened
// when the desktop has one; failures are not reported.
#pragma once

namespace platform {

enum class SettingsPane { Microphone, Accessibility };

void open_settings_pane(SettingsPane pane);

}  // namespace platform
