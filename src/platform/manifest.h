// Bundle manifests as text: the signed header, one line per entry, and versions.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "framework/result.h"

namespace platform {

// The manifest's place inside a bundle; it is the one entry the manifest does not cover.
inline constexpr const char* kManifestPath = "Contents/_CodeSignature/manifest";

// What a signature says of a bundle besides its files.
struct BundleIdentity {
    QString identifier;  // the application's identifier: letters, digits, ".", "-", "_"
    QString version;     // dotted decimal numbers, "4.8.0"
    bool operator==(const BundleIdentity&) const = default;
};

// One entry line of a manifest.
struct ManifestEntry {
    enum class Type { Folder, File, Link };
    Type type = Type::File;
    QByteArray path;    // below the bundle folder, "/"-separated
    mode_t mode = 0;    // folders and files: the permission bits
    qint64 size = 0;    // files
    QByteArray digest;  // files: SHA-256 in lower-case hex
    QByteArray target;  // links
    bool operator==(const ManifestEntry&) const = default;
};

struct Manifest {
    BundleIdentity identity;
    mode_t folder_mode = 0;              // the bundle folder's own permission bits
    QByteArray key;                      // the signer's Ed25519 public key (32 bytes)
    QByteArray signature;                // Ed25519 (64 bytes) over `signed_text`
    QByteArray signed_text;              // the manifest without its signature line
    std::vector<ManifestEntry> entries;  // in walk order
};

// Reads a manifest's text and checks its form, not its signature: every field, path and
// number is refused unless it is exactly as the signing writes it.
fw::Result<Manifest> parse_manifest(const QByteArray& text);

// Orders two versions (negative, 0, positive, as a - b); missing parts count as 0, so "4.8"
// equals "4.8.0". Nothing when either is not dotted decimal numbers.
std::optional<int> compare_versions(const QString& a, const QString& b);

// The manifest's text up to its signature line: the header and the key.
QByteArray manifest_head(const BundleIdentity& identity, mode_t folder_mode, const QByteArray& key);

// The entry lines as the manifest holds them.
QByteArray manifest_lines(const std::vector<ManifestEntry>& entries);

// The whole manifest: `head`, the signature line, the entry lines. Its signed text is `head`
// followed by the entry lines.
QByteArray manifest_text(const QByteArray& head, const QByteArray& signature,
                         const QByteArray& lines);

}  // namespace platform
