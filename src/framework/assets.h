// The embedded asset set: brotli-compressed files keyed by path, served to the web views.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>
#include <span>

namespace fw {

struct AssetEntry {
    const char* key;            // "/index.html"
    const unsigned char* data;  // brotli stream
    std::size_t size;
};

class AssetSet {
  public:
    AssetSet() = default;
    AssetSet(std::span<const AssetEntry> entries, std::span<const char* const> script_hashes)
        : entries_(entries), hashes_(script_hashes) {}

    // The decompressed bytes of one key (exact, case-sensitive), or nothing.
    std::optional<QByteArray> get(const QString& key) const;
    QStringList keys() const;
    QStringList script_hashes() const;
    std::size_t size() const { return entries_.size(); }

    // A request path (query and fragment already removed or not) to the key that serves it:
    // the key itself, then key + ".html", key + "/index.html", and last "/index.html".
    // Nothing when none of them exists.
    std::optional<QString> resolve(const QString& path) const;
    // The content type of a served key: by extension for the text kinds, else sniffed.
    static QString content_type(const QString& key, const QByteArray& bytes);

  private:
    const AssetEntry* find(const QString& key) const;
    std::span<const AssetEntry> entries_;
    std::span<const char* const> hashes_;
};

}  // namespace fw
