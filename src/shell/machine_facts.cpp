#include "shell/machine_facts.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

#include "shell/commands.h"
#include "shell/folders.h"
#include "shell/os_error.h"

namespace shell {
namespace {

constexpr quint64 kLowEndMaxRamMb = 6656;
constexpr int kLowEndMaxCores = 2;
constexpr size_t kMaxMacAddresses = 8;

QString stored_pref() {
    const auto path = low_end_pref_path();
    if (!path) return QStringLiteral("auto");
    QFile f(*path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("auto");
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return QStringLiteral("auto");
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) return QStringLiteral("auto");
    const QString pref = text.trimmed();
    return pref == u"on" || pref == u"off" ? pref : QStringLiteral("auto");
}

}  // namespace

QByteArray LowEndInfo::to_json_text() const {
    QByteArray out = "{";
    const auto add = [&out](const char* key, const QJsonValue& value) {
        const QByteArray v = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        if (out.size() > 1) out += ',';
        out += '"' + QByteArray(key) + "\":" + v.mid(1, v.size() - 2);
    };
    add("active", active);
    add("pref", pref);
    add("detected", detected);
    add("launchActive", launch_active);
    add("ramMb", double(ram_mb));
    add("cores", cores);
    return out + '}';
}

std::optional<QString> low_end_pref_path() {
    // The application folder as the framework places it, but from HOME alone: without HOME
    // there is no preference file, whatever else is set.
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) return std::nullopt;
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = home + QStringLiteral("/.local/share");
    return base + QStringLiteral("/com.quelvane.native/low-end-mode.txt");
}

LowEndInfo low_end_report(const platform::MachineFacts& facts) {
    LowEndInfo info;
    info.pref = stored_pref();
    info.ram_mb = facts.memory_bytes().value_or(0) >> 20;
    info.cores = facts.online_cores();
    // A fact that could not be learned (0) never makes the machine low-end.
    info.detected = (info.ram_mb >= 1 && info.ram_mb <= kLowEndMaxRamMb) ||
                    (info.cores >= 1 && info.cores <= kLowEndMaxCores);
    info.active = info.pref == u"on" ? true : info.pref == u"off" ? false : info.detected;
    info.launch_active = info.active;
    return info;
}

QStringList mac_address_texts(const std::optional<std::vector<QByteArray>>& addresses) {
    QStringList out;
    if (!addresses) return out;
    for (const QByteArray& a : *addresses) {
        if (a.size() != 6 || a.count('\0') == 6) continue;
        const QString text = QString::fromLatin1(a.toHex(':'));
        if (out.contains(text)) continue;
        out << text;
        if (size_t(out.size()) == kMaxMacAddresses) break;
    }
    return out;
}

CommandResult os_perf_tier() {
    return QJsonValue(QStringLiteral("modern"));
}

QByteArray low_end_info_json() {
    return low_end_report(platform::system_machine_facts()).to_json_text();
}

CommandResult set_low_end_pref(const QString& pref) {
    if (pref != u"on" && pref != u"off" && pref != u"auto")
        return fw::err(QStringLiteral("invalid pref"));
    const auto path = low_end_pref_path();
    if (!path) return fw::err(QStringLiteral("no config dir"));
    // The application folder is private (it holds the lock folders too).
    if (const int e = make_dirs(QFileInfo(*path).path(), 0700)) return fw::err(os_error_text(e));
    const QByteArray bytes = pref.toUtf8();
    const int fd = ::open(QFile::encodeName(*path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fw::err(os_error_text(errno));
    const ssize_t written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    const int write_error = written < 0 ? errno : written != bytes.size() ? EIO : 0;
    if (::close(fd) != 0 && write_error == 0) return fw::err(os_error_text(errno));
    if (write_error) return fw::err(os_error_text(write_error));
    return QJsonValue();
}

CommandResult get_mac_addresses() {
    return QJsonArray::fromStringList(
        mac_address_texts(platform::system_machine_facts().link_layer_addresses()));
}

}  // namespace shell
