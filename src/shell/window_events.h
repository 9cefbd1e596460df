// Run events (exit requests, reopen) and window events (focus, destroy, hide) of the framework, and
// the windows that the user pinned on top.
#pragma once

#include "framework/app_handle.h"

namespace shell {

void handle_run_event(fw::AppHandle& app, fw::RunEvent& event);
void handle_window_event(fw::AppHandle& app, const QString& label, const fw::WindowEvent& event);

// What a reopen does to the windows: brings the main window forward when it is hidden, minimised
// or nothing is visible, and restores every minimised pop-out. False when none of that applied;
// the caller then starts a new copy of the application.
bool restore_windows_on_reopen(fw::AppHandle& app, bool has_visible_windows);

}  // namespace shell
