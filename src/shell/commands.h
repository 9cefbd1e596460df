// Bodies of the native commands, one group per file. The router (router.cpp) decodes the
// arguments and calls these; every body answers a JSON value or an error text.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>

#include "framework/app_handle.h"
#include "framework/result.h"

namespace shell {

struct SessionLock;
struct PinnedWindows;
using CommandResult = fw::Result<QJsonValue>;

// window_events.cpp
CommandResult set_window_pinned(fw::AppHandle& app, PinnedWindows& pinned, const QString& label,
                                bool pin);

// quit.cpp (runs on a worker thread; blocks until the dialog is answered)
CommandResult confirm_quit(fw::AppHandle& app);

// secondary_window.cpp (runs on a worker thread); `caller` is the calling window's label
CommandResult create_secondary_window(fw::AppHandle& app, const QString& caller,
                                      const QJsonObject& options);

// login_lock.cpp
CommandResult acquire_login_lock(fw::AppHandle& app, SessionLock& lock, const QString& username);
CommandResult release_login_lock(SessionLock& lock);

// saved_passwords.cpp
CommandResult get_saved_password(const QString& username);
CommandResult save_saved_password(const QString& username, const QString& password);
CommandResult delete_saved_password(const QString& username);

// machine_facts.cpp
CommandResult os_perf_tier();
// The LowEndInfo object as JSON text, its keys in their documented order (never fails).
QByteArray low_end_info_json();
CommandResult set_low_end_pref(const QString& pref);
CommandResult get_mac_addresses();

// input_injection.cpp
CommandResult inject_input_event(const QJsonValue& event);

// image_save.cpp (the save runs on a transfer thread, media permission on a worker thread)
CommandResult save_image_to_downloads(const QString& url);
CommandResult grant_media_permissions(fw::AppHandle& app, const QString& label,
                                      const QString& origin);

// updater.cpp (runs on a transfer thread; ends the process on success). The new copy is started
// right after `release_instance_slot` gave up this process's instance slot, so that it takes
// the same slot and data store.
CommandResult download_and_install_update(fw::AppHandle& app, const QString& url,
                                          const std::function<void()>& release_instance_slot);

}  // namespace shell
