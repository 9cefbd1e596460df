// The tray icon's menu, its events, and bringing windows forward.
#pragma once

#include "framework/app_handle.h"

namespace shell {

fw::Result<fw::Menu> build_tray_menu(fw::AppHandle& app);
void handle_tray_menu_event(fw::AppHandle& app, const QString& id);
void handle_tray_icon_event(fw::AppHandle& app, const fw::TrayIconEvent& event);
// Body of the poller thread; never returns.
void watch_window_list(fw::AppHandle& app);
// Unminimise, show, focus, then clear always-on-top; each step's failure is ignored.
void bring_window_forward(fw::AppHandle& app, const QString& label);

}  // namespace shell
