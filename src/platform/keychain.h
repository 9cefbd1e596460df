// Generic password items of the user's keychain: on Linux the Secret Service (gnome-keyring and
// the like) through QtKeychain, never its plain-text fallback.
#pragma once

#include <QString>

#include "framework/result.h"

namespace platform {

// What one keychain operation came to. `text` is the password of a read that found one, or the
// keychain library's description of a failure.
struct KeychainOutcome {
    enum class Kind { Done, NoEntry, Failed };
    Kind kind = Kind::Failed;
    QString text;
};

// One item, named by service and account (both exactly as given).
class KeychainEntry {
  public:
    // Fails with the reason when the Secret Service library cannot be used.
    static fw::Result<KeychainEntry> open(const QString& service, const QString& account);

    KeychainOutcome read_password() const;
    // Creates the item or overwrites its password.
    KeychainOutcome write_password(const QString& password) const;
    // NoEntry when there was none.
    KeychainOutcome delete_password() const;

  private:
    KeychainEntry(QString service, QString account)
        : service_(std::move(service)), account_(std::move(account)) {}
    QString service_, account_;
};

}  // namespace platform
