// Machine facts and low-end mode.
#include "shell/commands.h"

namespace shell {

CommandResult os_perf_tier() { return not_available("os_perf_tier"); }

CommandResult low_end_info() { return not_available("low_end_info"); }

CommandResult set_low_end_pref(const QString&) { return not_available("set_low_end_pref"); }

CommandResult get_mac_addresses() { return not_available("get_mac_addresses"); }

}  // namespace shell
