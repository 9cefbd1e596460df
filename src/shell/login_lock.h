// The per-user sign-in lock: one account signed in in one instance at a time.
#pragma once

#include <QString>

namespace shell {

// Lower-cased (full Unicode mapping), then only ASCII letters, digits, "_" and "-" kept.
QString sanitized_account_name(const QString& username);

}  // namespace shell
