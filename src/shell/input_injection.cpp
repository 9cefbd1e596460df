// Synthetic input from a remote-control session.
#include "shell/commands.h"

namespace shell {

CommandResult inject_input_event(const QJsonValue&) { return not_available("inject_input_event"); }

}  // namespace shell
