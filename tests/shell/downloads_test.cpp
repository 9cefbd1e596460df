// Downloads from the web views: which are taken, the names they are saved under, and that a save
// never lands on or through an existing entry.
#include "framework/downloads.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "framework/file_names.h"

namespace {

const fw::AppOrigin kApp{QStringLiteral("app"), QStringLiteral("localhost")};

struct AllowCase {
    const char* page;
    const char* download;
    bool allowed;
};

TEST(Downloads, OnlyBlobsOfTheApplicationFromItsOwnPages) {
    const AllowCase cases[] = {
        {"app://localhost/index.html?popout=settings", "blob:app://localhost/5b0e-4a", true},
        {"app://localhost/index.html", "blob:app://localhost/x", true},
        // another origin made the blob, or the page is not ours
        {"app://localhost/index.html", "blob:https://evil.example/5b0e", false},
        {"app://localhost/index.html", "blob:app://evil/5b0e", false},
        {"app://localhost/index.html", "blob:app://localhost:81/5b0e", false},
        {"https://evil.example/", "blob:app://localhost/5b0e", false},
        {"https://evil.example/", "blob:https://evil.example/5b0e", false},
        {"about:blank", "blob:app://localhost/5b0e", false},
        // anything but a blob
        {"app://localhost/index.html", "https://example.org/file.json", false},
        {"app://localhost/index.html", "http://127.0.0.1:9/api/account/export", false},
        {"app://localhost/index.html", "data:application/json,{}", false},
        {"app://localhost/index.html", "file:///etc/passwd", false},
        {"app://localhost/index.html", "app://localhost/index.html", false},
        {"app://localhost/index.html", "blob:", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fw::download_allowed(kApp, QUrl(QString::fromUtf8(c.page)),
                                       QUrl(QString::fromUtf8(c.download))),
                  c.allowed)
            << c.page << " " << c.download;
    }
}

TEST(Downloads, NamesArePlainFilesOfTheirType) {
    const struct {
        const char* suggested;
        const char* mime;
        const char* name;
    } cases[] = {
        {"quelvane-data-demo.json", "application/json", "quelvane-data-demo.json"},
        {"../../x", "application/json", "x.json"},
        {"..\\..\\x.json", "application/json", "x.json"},
        {".bashrc", "application/json", "bashrc.json"},
        {"/etc/passwd", "application/json", "passwd.json"},
        {"run.desktop", "application/json", "run.desktop.json"},
        {"DATA.JSON", "application/json", "DATA.JSON"},
        {"notes", "text/plain;charset=utf-8", "notes.txt"},
        {"", "application/json", "quelvane-data.json"},
        {"...", "application/json", "quelvane-data.json"},
        {"../", "application/json", "quelvane-data.json"},
        {"\xe2\x80\xae"
         "nosj.exe",
         "application/json", "nosj.exe.json"},
        {" spaced name .json ", "application/json", "spaced name .json"},
        {"kept.bin", "application/octet-stream", "kept.bin"},
        {"", "", "quelvane-data.json"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fw::download_file_name(QString::fromUtf8(c.suggested), QString::fromUtf8(c.mime)),
                  QString::fromUtf8(c.name))
            << c.suggested;
    }
}

TEST(Downloads, AReservedNameNeverReusesAnEntry) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = [&](const char* n) { return dir.path() + u'/' + QString::fromUtf8(n); };
    QFile existing(path("x.json"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();
    // A link under the next name points somewhere the save must not reach.
    ASSERT_EQ(::symlink("/nonexistent/target", QFile::encodeName(path("x (1).json")).constData()),
              0);

    const auto reserved = fw::write_new_file(dir.path(), QStringLiteral("x.json"), {});
    ASSERT_TRUE(reserved);
    EXPECT_EQ(reserved.value(), path("x (2).json"));
    QFile kept(path("x.json"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    EXPECT_TRUE(QFileInfo(path("x (1).json")).isSymLink());
}

}  // namespace
