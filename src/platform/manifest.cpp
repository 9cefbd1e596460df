// Bundle manifests as text: writing them, and reading them back strictly.
#include "platform/manifest.h"

#include <QList>

namespace platform {
namespace {

constexpr char kFormat[] = "quelvane-code-signature 2";
constexpr int kHeadLines = 5;  // format, identifier, version, mode, key; then the signature

QByteArray encoded(const QByteArray& raw) {
    return raw.toPercentEncoding("/+@,=:");
}

// The raw bytes of an encoded field, only when the field is exactly how `encoded` writes them.
std::optional<QByteArray> decoded(const QByteArray& field) {
    const QByteArray raw = QByteArray::fromPercentEncoding(field);
    if (raw.isEmpty() || raw.contains('\0') || encoded(raw) != field) return std::nullopt;
    return raw;
}

QByteArray mode_text(mode_t mode) {
    return QByteArray::number(mode & 07777, 8).rightJustified(4, '0');
}

std::optional<mode_t> parse_mode(const QByteArray& field) {
    if (field.size() != 4) return std::nullopt;
    mode_t mode = 0;
    for (const char c : field) {
        if (c < '0' || c > '7') return std::nullopt;
        mode = mode * 8 + static_cast<mode_t>(c - '0');
    }
    return mode;
}

std::optional<qint64> parse_size(const QByteArray& field) {
    if (field.isEmpty() || field.size() > 18 || (field.size() > 1 && field[0] == '0'))
        return std::nullopt;
    qint64 size = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        size = size * 10 + (c - '0');
    }
    return size;
}

bool is_digest(const QByteArray& field) {
    if (field.size() != 64) return false;
    for (const char c : field) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// A path below the bundle: no empty, "." or ".." part, nothing absolute.
bool is_relative_path(const QByteArray& path) {
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty() || part == "." || part == "..") return false;
    }
    return true;
}

bool is_identifier(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
              u == u'.' || u == u'-' || u == u'_'))
            return false;
    }
    return true;
}

std::optional<QByteArray> base64_field(const QByteArray& field, qsizetype size) {
    auto result = QByteArray::fromBase64Encoding(field, QByteArray::AbortOnBase64DecodingErrors);
    if (!result || result.decoded.size() != size || result.decoded.toBase64() != field)
        return std::nullopt;
    return result.decoded;
}

std::optional<ManifestEntry> parse_entry(const QByteArray& line) {
    const QList<QByteArray> f = line.split(' ');
    ManifestEntry entry;
    std::optional<QByteArray> path;
    if (f[0] == "d" && f.size() == 3) {
        entry.type = ManifestEntry::Type::Folder;
        const auto mode = parse_mode(f[1]);
        if (!mode) return std::nullopt;
        entry.mode = *mode;
        path = decoded(f[2]);
    } else if (f[0] == "f" && f.size() == 5) {
        entry.type = ManifestEntry::Type::File;
        const auto mode = parse_mode(f[1]);
        const auto size = parse_size(f[2]);
        if (!mode || !size || !is_digest(f[3])) return std::nullopt;
        entry.mode = *mode;
        entry.size = *size;
        entry.digest = f[3];
        path = decoded(f[4]);
    } else if (f[0] == "l" && f.size() == 3) {
        entry.type = ManifestEntry::Type::Link;
        const auto target = decoded(f[1]);
        if (!target) return std::nullopt;
        entry.target = *target;
        path = decoded(f[2]);
    } else {
        return std::nullopt;
    }
    if (!path || !is_relative_path(*path)) return std::nullopt;
    entry.path = *path;
    return entry;
}

}  // namespace

QByteArray manifest_head(const BundleIdentity& identity, mode_t folder_mode,
                         const QByteArray& key) {
    return QByteArray(kFormat) + "\nidentifier " + identity.identifier.toUtf8() + "\nversion " +
           identity.version.toUtf8() + "\nmode " + mode_text(folder_mode) + "\nkey " +
           key.toBase64() + '\n';
}

QByteArray manifest_lines(const std::vector<ManifestEntry>& entries) {
    QByteArray lines;
    for (const ManifestEntry& e : entries) {
        switch (e.type) {
            case ManifestEntry::Type::Folder:
                lines += "d " + mode_text(e.mode) + ' ' + encoded(e.path) + '\n';
                break;
            case ManifestEntry::Type::File:
                lines += "f " + mode_text(e.mode) + ' ' + QByteArray::number(e.size) + ' ' +
                         e.digest + ' ' + encoded(e.path) + '\n';
                break;
            case ManifestEntry::Type::Link:
                lines += "l " + encoded(e.target) + ' ' + encoded(e.path) + '\n';
                break;
        }
    }
    return lines;
}

QByteArray manifest_text(const QByteArray& head, const QByteArray& signature,
                         const QByteArray& lines) {
    return head + "signature " + signature.toBase64() + '\n' + lines;
}

fw::Result<Manifest> parse_manifest(const QByteArray& text) {
    const auto unreadable = [](qsizetype line) {
        return fw::err(QStringLiteral("the bundle's manifest is not readable (line %1)").arg(line));
    };
    if (!text.endsWith('\n')) return unreadable(1);
    const QList<QByteArray> lines = text.chopped(1).split('\n');
    if (lines.size() <= kHeadLines) return unreadable(lines.size() + 1);
    const auto field = [&](int index, const char* name) -> std::optional<QByteArray> {
        const QByteArray prefix = QByteArray(name) + ' ';
        if (!lines[index].startsWith(prefix)) return std::nullopt;
        return lines[index].mid(prefix.size());
    };

    Manifest m;
    if (lines[0] != kFormat) return unreadable(1);
    const auto identifier = field(1, "identifier");
    if (!identifier || !is_identifier(QString::fromLatin1(*identifier))) return unreadable(2);
    m.identity.identifier = QString::fromLatin1(*identifier);
    const auto version = field(2, "version");
    if (!version) return unreadable(3);
    m.identity.version = QString::fromLatin1(*version);
    if (!compare_versions(m.identity.version, m.identity.version)) return unreadable(3);
    const auto mode = field(3, "mode");
    const auto folder_mode = mode ? parse_mode(*mode) : std::nullopt;
    if (!folder_mode) return unreadable(4);
    m.folder_mode = *folder_mode;
    const auto key = field(4, "key");
    const auto key_bytes = key ? base64_field(*key, 32) : std::nullopt;
    if (!key_bytes) return unreadable(5);
    m.key = *key_bytes;
    const auto signature = field(5, "signature");
    const auto signature_bytes = signature ? base64_field(*signature, 64) : std::nullopt;
    if (!signature_bytes) return unreadable(6);
    m.signature = *signature_bytes;

    for (qsizetype i = kHeadLines + 1; i < lines.size(); ++i) {
        auto entry = parse_entry(lines[i]);
        if (!entry) return unreadable(i + 1);
        m.entries.push_back(std::move(*entry));
    }
    qsizetype head_end = 0;
    for (int i = 0; i < kHeadLines; ++i) head_end = text.indexOf('\n', head_end) + 1;
    const qsizetype signature_end = text.indexOf('\n', head_end) + 1;
    m.signed_text = text.left(head_end) + text.mid(signature_end);
    return m;
}

std::optional<int> compare_versions(const QString& a, const QString& b) {
    const auto parts = [](const QString& v) -> std::optional<std::vector<quint32>> {
        std::vector<quint32> out;
        for (const QString& part : v.split(u'.')) {
            if (part.isEmpty() || part.size() > 9) return std::nullopt;
            for (const QChar c : part) {
                if (c < u'0' || c > u'9') return std::nullopt;
            }
            out.push_back(part.toUInt());
        }
        return out;
    };
    const auto x = parts(a), y = parts(b);
    if (!x || !y) return std::nullopt;
    for (size_t i = 0; i < std::max(x->size(), y->size()); ++i) {
        const quint32 p = i < x->size() ? (*x)[i] : 0, q = i < y->size() ? (*y)[i] : 0;
        if (p != q) return p < q ? -1 : 1;
    }
    return 0;
}

}  // namespace platform
