// Fuzzes the asset key resolver with request addresses as the scheme handler reads them: a path
// resolves to one of the table's keys or to nothing, and every key gets a content type.
#include <QUrl>

#include "framework/assets.h"
#include "fuzz_support.h"

namespace {

const unsigned char kEmpty[] = {0};
const fw::AssetEntry kEntries[] = {{"/index.html", kEmpty, 0},     {"/toast.html", kEmpty, 0},
                                   {"/js/native.js", kEmpty, 0},   {"/rooms/index.html", kEmpty, 0},
                                   {"/images/a b.png", kEmpty, 0}, {"/%41.html", kEmpty, 0}};
const fw::AssetSet kAssets(kEntries, {});

void check(const QString& path, const QByteArray& body) {
    const auto key = kAssets.resolve(path);
    if (!key) return;
    if (!kAssets.keys().contains(*key)) fuzz::finding("resolved to a key the table lacks", *key);
    if (fw::AssetSet::content_type(*key, body).isEmpty()) fuzz::finding("no content type", *key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const QString text = QString::fromUtf8(input);
    check(text, input);
    check(QUrl(QStringLiteral("app://localhost") + text).path(), input);
    return 0;
}
