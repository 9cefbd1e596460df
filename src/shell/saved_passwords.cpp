// Saved passwords in the keychain.
#include "shell/commands.h"

namespace shell {

CommandResult get_saved_password(const QString&) { return not_available("get_saved_password"); }

CommandResult save_saved_password(const QString&, const QString&) {
    return not_available("save_saved_password");
}

CommandResult delete_saved_password(const QString&) { return not_available("delete_saved_password"); }

}  // namespace shell
