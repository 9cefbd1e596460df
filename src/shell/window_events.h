// Run events (exit requests, reopen) and window events (focus, destroy) of the framework.
#pragma once

#include "framework/app_handle.h"

namespace shell {

void handle_run_event(fw::AppHandle& app, fw::RunEvent& event);
void handle_window_event(fw::AppHandle& app, const QString& label, const fw::WindowEvent& event);

}  // namespace shell
