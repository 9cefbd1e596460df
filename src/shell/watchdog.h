// The start-up safety net: shows the main window if nothing showed it within 12 s.
#pragma once

#include <chrono>

#include "framework/app_handle.h"

namespace shell {

void main_window_watchdog(fw::AppHandle& app,
                          std::chrono::milliseconds delay = std::chrono::seconds(12));

}  // namespace shell
