// The framework's own commands (keys "plugin:GROUP|COMMAND"): checked against the capability
// table for the calling window, then carried out on the main thread.
#pragma once

#include "framework/invoke.h"

namespace fw {

class Application;

void run_framework_command(Application& app, InvokeMessage& msg);

}  // namespace fw
