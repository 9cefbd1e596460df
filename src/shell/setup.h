// Setup once the event loop runs: the instance slot, the data store, the main window, the tray
// icon and the two background threads.
#pragma once

#include <QString>
#include <optional>

#include "framework/app_handle.h"

namespace shell {

struct InstanceSlot {
    int slot = 8;  // 0..7 held through a lock file; 8 when none could be taken
    int fd = -1;   // the open, locked descriptor (kept for the life of the process)
};

// Takes the first free slot under app_data_dir/instance-locks; nothing means no data folder.
InstanceSlot select_instance_slot(const std::optional<QString>& app_data_dir);

fw::Result<void> setup_app(fw::AppHandle& app);

// Lets go of this process's slot and takes no later start (a new copy that takes over is about
// to start).
void release_instance_slot(fw::AppHandle& app);

}  // namespace shell
