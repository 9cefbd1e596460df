#include "framework/assets.h"

#include <brotli/decode.h>

#include <QRegularExpression>

namespace fw {

const AssetEntry* AssetSet::find(const QString& key) const {
    const QByteArray k = key.toUtf8();
    for (const auto& e : entries_)
        if (k == e.key) return &e;
    return nullptr;
}

std::optional<QByteArray> AssetSet::get(const QString& key) const {
    const AssetEntry* e = find(key);
    if (!e) return std::nullopt;
    BrotliDecoderState* s = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!s) return std::nullopt;
    QByteArray out;
    const uint8_t* next_in = e->data;
    size_t avail_in = e->size;
    BrotliDecoderResult r;
    do {
        uint8_t buf[64 * 1024];
        uint8_t* next_out = buf;
        size_t avail_out = sizeof buf;
        r = BrotliDecoderDecompressStream(s, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(buf), qsizetype(sizeof buf - avail_out));
    } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(s);
    if (r != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
}

QStringList AssetSet::keys() const {
    QStringList out;
    for (const auto& e : entries_) out << QString::fromUtf8(e.key);
    return out;
}

QStringList AssetSet::script_hashes() const {
    QStringList out;
    for (const char* h : hashes_) out << QString::fromUtf8(h);
    return out;
}

std::optional<QString> AssetSet::resolve(const QString& request_path) const {
    QString path = request_path;
    const qsizetype cut = path.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (cut >= 0) path.truncate(cut);
    if (path.endsWith(u'/')) path.chop(1);
    if (!path.startsWith(u'/')) path.prepend(u'/');
    if (path == u"/") path = QStringLiteral("/index.html");
    for (const QString& key :
         {path, path + QStringLiteral(".html"), path + QStringLiteral("/index.html"),
          QStringLiteral("/index.html")}) {
        if (find(key)) return key;
    }
    return std::nullopt;
}

QString AssetSet::content_type(const QString& key, const QByteArray& bytes) {
    static const std::pair<const char*, const char*> kByExtension[] = {
        {".html", "text/html"},    {".js", "text/javascript"},
        {".css", "text/css"},      {".json", "application/json"},
        {".svg", "image/svg+xml"}, {".ico", "image/vnd.microsoft.icon"},
        {".txt", "text/plain"},
    };
    for (const auto& [ext, type] : kByExtension)
        if (key.endsWith(QLatin1String(ext))) return QString::fromLatin1(type);

    auto starts = [&](const char* magic, int n) {
        return bytes.size() >= n && bytes.startsWith(QByteArray(magic, n));
    };
    if (starts("\x89PNG\r\n\x1a\n", 8)) return QStringLiteral("image/png");
    if (starts("\xff\xd8\xff", 3)) return QStringLiteral("image/jpeg");
    if (starts("GIF8", 4)) return QStringLiteral("image/gif");
    if (starts("RIFF", 4) && bytes.mid(8, 4) == "WEBP") return QStringLiteral("image/webp");
    if (starts("wOF2", 4)) return QStringLiteral("font/woff2");
    if (starts("wOFF", 4)) return QStringLiteral("font/woff");
    if (starts("OTTO", 4)) return QStringLiteral("font/otf");
    if (starts("\x00\x01\x00\x00", 4) || starts("true", 4)) return QStringLiteral("font/ttf");
    return QStringLiteral("application/octet-stream");
}

}  // namespace fw
