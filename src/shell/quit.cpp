// Quit confirmation and tray quit.
#include "shell/commands.h"

namespace shell {

CommandResult confirm_quit(fw::AppHandle&) { return not_available("confirm_quit"); }

}  // namespace shell
