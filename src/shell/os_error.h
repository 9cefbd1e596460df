// The text of an operating-system error as commands report it: "{description} (os error {n})".
#pragma once

#include "framework/os_error.h"

namespace shell {

using fw::os_error_text;

}  // namespace shell
