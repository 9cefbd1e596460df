// Reopen on Linux: a start of the application while a copy of the same user runs is a reopen of
// that copy. Each copy in a real slot listens on a local socket of its own; a start offers itself
// to them in slot order and ends once one took it.
#pragma once

#include <QString>
#include <optional>

#include "framework/app_handle.h"

namespace shell {

// The socket of the copy in a slot (0..7): "slot-{}.sock" beside the slot locks, or, when that
// path is too long for a socket, in a folder of the user's runtime folder named after the data
// folder (made 0700; neither side uses it when it is another user's or others may write to it).
// Nothing when neither can be used.
std::optional<QString> reopen_socket_path(const QString& app_data_dir, int slot);

// Offers this start to the copies that run; true when one took it (this process then ends with
// status 0). A copy that does not answer in time is passed over: the wait is bounded.
bool hand_start_to_running_copy(const QString& app_data_dir);

// Setup: the copy in `slot` takes the later starts that reach its socket. Without a socket the
// copy runs as before, and a later start takes the next slot.
void listen_for_later_starts(fw::AppHandle& app, const QString& app_data_dir, int slot);

}  // namespace shell
