// Quitting: the confirmation dialog, the tray's quit and the exit that follows it.
#pragma once

#include "framework/app_handle.h"
#include "shell/clock.h"

namespace shell {

// Grace period between a confirmed tray quit and the end of the process, for the web client's
// own clean-up (which may end the process sooner).
inline constexpr std::chrono::milliseconds kQuitGrace{3000};

// Shows the quit dialog and waits for the answer: true for "Quit", and from then on this copy
// takes no later start. False for "Cancel" and when the dialog cannot be shown. Never on the
// main thread, which shows the dialog.
bool confirm_quit_dialog(fw::AppHandle& app);

// The tray's "Quit": on confirmation, "quit-requested" to every window, then the exit after
// the grace period whatever the pages do. Runs as a task.
void quit_from_tray(fw::AppHandle& app, const Sleeper& sleep = real_sleep);

// Body of the delayed-exit thread: waits the grace period, then ends the process with 0.
void exit_after_delay(fw::AppHandle& app, const Sleeper& sleep);

}  // namespace shell
