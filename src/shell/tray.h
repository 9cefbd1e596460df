// The tray icon's menu with its live window list, its events, bringing windows forward and
// starting a further copy of the application.
#pragma once

#include <optional>
#include <vector>

#include "framework/app_handle.h"
#include "shell/clock.h"

namespace shell {

inline const QString kTrayId = QStringLiteral("quelvane-tray");

// One line of the window list: the window's label and what its menu item shows.
struct WindowEntry {
    QString label;
    QString text;
    bool operator==(const WindowEntry&) const = default;
};
using WindowList = std::vector<WindowEntry>;

// Nothing when the window is neither minimised nor visible, or its visibility is unknown.
std::optional<WindowEntry> window_menu_entry(fw::AppHandle& app, const QString& label);
// Every window but "main", sorted by lower-cased text, then label (bytes of UTF-8).
WindowList collect_window_entries(fw::AppHandle& app);

fw::MenuItem windows_header_item();
// The menu rows for a window list.
fw::Menu tray_menu_rows(const WindowList& windows);
fw::Result<fw::Menu> build_tray_menu(fw::AppHandle& app);
// Main thread: rebuilds the menu and installs it; on any failure the old menu stays.
void refresh_tray_menu(fw::AppHandle& app);

void handle_tray_menu_event(fw::AppHandle& app, const QString& id);
void handle_tray_icon_event(fw::AppHandle& app, const fw::TrayIconEvent& event);

inline constexpr std::chrono::milliseconds kWindowListPollPeriod{800};
// Body of the poller thread: asks the main thread for a refresh whenever the list changed.
// Never returns.
void watch_window_list(fw::AppHandle& app, const Sleeper& sleep = real_sleep);

// Unminimise, show, focus, then clear always-on-top; each step's failure is ignored.
void bring_window_forward(fw::AppHandle& app, const QString& label);

// Starts a further instance of the application: the program this process was started from
// (`StartedProgram`) once more, detached, from the build tree as from an installed bundle. The new
// copy takes the next free slot. A start that fails is told to the user in a dialog.
void launch_new_instance(fw::AppHandle& app);
// The same for a given executable path; true when a copy was started, otherwise errno tells why.
bool launch_new_instance_of(const std::optional<QString>& executable_path);

}  // namespace shell
