// The embedded asset table: lookup rules, content types, script hashes and completeness.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include "framework/context.h"

namespace {

const fw::AssetSet& assets() {
    static const fw::AssetSet set = qv_generated::asset_set();
    return set;
}

TEST(Assets, LookupRules) {
    static const unsigned char none[] = {0};
    const fw::AssetEntry entries[] = {{"/index.html", none, 0},
                                      {"/toast.html", none, 0},
                                      {"/js/a.js", none, 0},
                                      {"/docs/index.html", none, 0}};
    const fw::AssetSet set(entries, {});
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "/index.html"},
        {"/index.html?popout=room&code=abc", "/index.html"},
        {"/index.html#frag", "/index.html"},
        {"/toast", "/toast.html"},
        {"/toast/", "/toast.html"},
        {"/js/a.js", "/js/a.js"},
        {"/docs", "/docs/index.html"},
        {"/nothing/here", "/index.html"},
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/JS/A.JS", "/index.html"},  // keys are case-sensitive
    };
    for (const auto& [path, key] : cases)
        EXPECT_EQ(set.resolve(path).value_or("none"), key) << path;

    const fw::AssetEntry only_other[] = {{"/other.html", none, 0}};
    EXPECT_FALSE(fw::AssetSet(only_other, {}).resolve("/missing").has_value());
}

TEST(Assets, ContentTypes) {
    const std::tuple<const char*, QByteArray, const char*> cases[] = {
        {"/index.html", "<!DOCTYPE html>", "text/html"},
        {"/js/native.js", "x", "text/javascript"},
        {"/css/style.css", "x", "text/css"},
        {"/a.json", "{}", "application/json"},
        {"/a.svg", "<svg/>", "image/svg+xml"},
        {"/favicon.ico", "x", "image/vnd.microsoft.icon"},
        {"/a.txt", "x", "text/plain"},
        {"/images/rh.png", QByteArray("\x89PNG\r\n\x1a\n....", 12), "image/png"},
        {"/fonts/a.woff2", "wOF2....", "font/woff2"},
        {"/fonts/a.ttf", QByteArray("\x00\x01\x00\x00....", 8), "font/ttf"},
        {"/fonts/a.otf", "OTTO....", "font/otf"},
        {"/blob", "??", "application/octet-stream"},
    };
    for (const auto& [key, bytes, type] : cases)
        EXPECT_EQ(fw::AssetSet::content_type(key, bytes), type) << key;
}

QString sha256_line(const QByteArray& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()), digest);
    unsigned char b64[64];
    const int n = EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
    return QStringLiteral("'sha256-%1'").arg(QString::fromLatin1(reinterpret_cast<char*>(b64), n));
}

TEST(Assets, ScriptHashesMatchAnIndependentDigestOfEachScript) {
    QStringList expected;
    for (const QString& key : assets().keys()) {
        if (!key.endsWith(".js")) continue;
        auto bytes = assets().get(key);
        ASSERT_TRUE(bytes.has_value()) << key.toStdString();
        expected << sha256_line(*bytes);
    }
    EXPECT_EQ(assets().script_hashes(), expected);
    for (const QString& line : expected) EXPECT_EQ(line.size(), 53);
}

TEST(Assets, DecompressedBytesEqualTheBuiltFiles) {
    for (const QString& key : assets().keys()) {
        QFile f(QStringLiteral(QV_DIST_DIR) + key);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << key.toStdString();
        EXPECT_EQ(assets().get(key), f.readAll()) << key.toStdString();
    }
}

// The keys the build names itself and lists in a dot file of the output folder: the main client
// script's chunks, and the pop-out kinds' style sheets.
static QSet<QString> built_keys(const char* list) {
    QFile f(QStringLiteral(QV_DIST_DIR "/") + QLatin1String(list));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QSet<QString> keys;
    for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).array())
        keys.insert(v.toString());
    return keys;
}

// Every key of the table is listed once, the present ones exist, and nothing else is embedded: the
// listed files, the main client script's chunks and the pop-out kinds' sheets as the build named
// them in its lists.
TEST(Assets, KeysMatchTheAssetList) {
    QFile f(QDir::cleanPath(
        QStringLiteral(QV_TEST_DATA "/../../web/assets.json")));  // tests/data may not exist
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject listed =
        QJsonDocument::fromJson(f.readAll()).object().value("keys").toObject();
    EXPECT_EQ(listed.size(), 62);
    const QSet<QString> chunks = built_keys(".chunks.json");
    const QSet<QString> sheets = built_keys(".kind-sheets.json");
    EXPECT_GT(chunks.size(), 0);
    EXPECT_GT(sheets.size(), 0);
    const QStringList keys = assets().keys();
    const QSet<QString> embedded(keys.begin(), keys.end());
    for (auto it = listed.begin(); it != listed.end(); ++it)
        EXPECT_EQ(embedded.contains(it.key()), it.value().toBool()) << it.key().toStdString();
    const std::pair<const QSet<QString>*, std::pair<const char*, const char*>> lists[] = {
        {&chunks, {"/js/chunks/", ".js"}}, {&sheets, {"/css/kinds/", ".css"}}};
    for (const auto& [list, shape] : lists) {
        for (const QString& key : *list) {
            EXPECT_TRUE(embedded.contains(key)) << "built key not embedded: " << key.toStdString();
            EXPECT_TRUE(key.startsWith(shape.first) && key.endsWith(shape.second))
                << key.toStdString();
            EXPECT_FALSE(listed.contains(key)) << key.toStdString();
        }
    }
    for (const QString& key : keys)
        EXPECT_TRUE(listed.contains(key) || chunks.contains(key) || sheets.contains(key))
            << "not listed: " << key.toStdString();
}

// A module that imports a missing chunk would get index.html back from the fallback and fail to
// load.
TEST(Assets, EveryImportedModuleIsARealKey) {
    static const QRegularExpression ref(
        QStringLiteral(R"re((?:\bfrom\s*|\bimport\s*\(\s*|^import\s*)"(\.{1,2}/[^"]+\.js)")re"),
        QRegularExpression::MultilineOption);
    int imports = 0;
    for (const QString& key : assets().keys()) {
        if (!key.startsWith("/js/") || !key.endsWith(".js")) continue;
        const QString js = QString::fromUtf8(*assets().get(key));
        auto it = ref.globalMatch(js);
        while (it.hasNext()) {
            const QString path =
                QDir::cleanPath(key.section('/', 0, -2) + '/' + it.next().captured(1));
            EXPECT_TRUE(assets().keys().contains(path))
                << key.toStdString() << " imports " << path.toStdString();
            ++imports;
        }
    }
    EXPECT_GT(imports, 0);
}

// A page that names a missing script would silently get index.html back from the fallback.
TEST(Assets, EveryReferencedScriptAndStyleSheetIsARealKey) {
    static const QRegularExpression ref(
        QStringLiteral(R"((?:src|href)\s*=\s*"([^"#?]+\.(?:js|css))[^"]*")"));
    for (const QString& key : assets().keys()) {
        if (!key.endsWith(".html")) continue;
        const QString html = QString::fromUtf8(*assets().get(key));
        auto it = ref.globalMatch(html);
        while (it.hasNext()) {
            QString path = it.next().captured(1);
            if (path.contains("://") || path.contains('\'')) continue;  // built by a script
            if (!path.startsWith('/')) path = QDir::cleanPath(key.section('/', 0, -2) + '/' + path);
            EXPECT_TRUE(assets().keys().contains(path))
                << key.toStdString() << " names " << path.toStdString();
        }
    }
}

// The main page's head script writes the sheets it names in its data attributes: each sheet after
// style.css, the rooms' ones, and a sheet of its own for each pop-out kind it lists.
TEST(Assets, EverySheetTheHeadScriptWritesIsARealKey) {
    const QString html = QString::fromUtf8(*assets().get(QStringLiteral("/index.html")));
    static const QRegularExpression attr(
        QStringLiteral(R"re(\bdata-(sheets|room-sheets|kinds)="([^"]*)")re"));
    int names = 0;
    for (auto it = attr.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const QString folder =
            m.captured(1) == "kinds" ? QStringLiteral("/css/kinds/") : QStringLiteral("/css/");
        for (const QString& name : m.captured(2).split(' ', Qt::SkipEmptyParts)) {
            ++names;
            EXPECT_TRUE(assets().keys().contains(folder + name + ".css"))
                << "the head script writes " << (folder + name).toStdString() << ".css";
        }
    }
    EXPECT_GT(names, 20);
}

}  // namespace
