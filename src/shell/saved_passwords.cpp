// Saved passwords: one keychain item per account, named exactly as the page gives it.
#include "platform/keychain.h"
#include "shell/commands.h"

namespace shell {
namespace {

fw::Result<platform::KeychainEntry> keychain_entry(const QString& account) {
    return platform::KeychainEntry::open(QStringLiteral("com.quelvane.native"), account);
}

using Kind = platform::KeychainOutcome::Kind;

}  // namespace

CommandResult get_saved_password(const QString& username) {
    auto entry = keychain_entry(username);
    if (!entry) return fw::err(entry.error());
    const auto read = entry.value().read_password();
    if (read.kind == Kind::Failed) return fw::err(read.text);
    return read.kind == Kind::NoEntry ? QJsonValue() : QJsonValue(read.text);
}

CommandResult save_saved_password(const QString& username, const QString& password) {
    auto entry = keychain_entry(username);
    if (!entry) return fw::err(entry.error());
    const auto written = entry.value().write_password(password);
    if (written.kind == Kind::Failed) return fw::err(written.text);
    return QJsonValue();
}

CommandResult delete_saved_password(const QString& username) {
    auto entry = keychain_entry(username);
    if (!entry) return fw::err(entry.error());
    const auto deleted = entry.value().delete_password();
    if (deleted.kind == Kind::Failed) return fw::err(deleted.text);
    return QJsonValue();
}

}  // namespace shell
