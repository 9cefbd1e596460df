// The command router: the 23 native command names, their argument decoding, and whether each
// runs inline on the main thread or as a task (network transfers on threads of their own).
#pragma once

#include <QStringList>

#include "framework/app_handle.h"
#include "framework/invoke.h"

namespace shell {

// True when the name was one of the native commands (the call is then answered, now or by a
// task). False: the framework answers "Command {} not found". Pages of other origins are refused
// every command; the sign-in lock, saved-password, update, quit and input commands answer only the
// windows that the capability files grant them to (their `native` entries), with the same refusal.
bool app_invoke_handler(fw::AppHandle& app, fw::InvokeMessage msg);

// The names the router claims, which of them run as tasks, and which answer only the windows
// granted them.
QStringList command_names();
bool is_task_command(const QString& name);
bool is_guarded_command(const QString& name);

}  // namespace shell
