#include "shell/window_events.h"

#include "shell/commands.h"

namespace shell {

// The process ends only through its own quit paths, never because a window closed.
void handle_run_event(fw::AppHandle&, fw::RunEvent& event) {
    if (event.kind == fw::RunEvent::Kind::ExitRequested) event.prevent_exit();
}

void handle_window_event(fw::AppHandle&, const QString&, const fw::WindowEvent&) {}

CommandResult set_window_pinned(fw::AppHandle&, PinnedWindows&, const QString&, bool) {
    return not_available("set_window_pinned");
}

}  // namespace shell
