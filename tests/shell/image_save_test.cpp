// Saving images: the name rules, the free-name counter on a real folder, and whole saves
// against a local server.
#include "shell/image_save.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <thread>

#include "fake_app.h"
#include "platform/user_folders.h"
#include "qt_print.h"
#include "test_http_server.h"
#include "transfer_limit_cases.h"

namespace {

QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(ImageSave, ExtensionOnlyForTheImageTypesOfTheTable) {
    const std::pair<std::optional<QByteArray>, std::optional<QString>> cases[] = {
        {"image/png", "png"},
        {"image/jpeg; charset=binary", "jpg"},
        {" image/svg+xml ;q=1", "svg"},
        {"image/png\t", "png"},
        {"image/webp", "webp"},
        {"image/gif", "gif"},
        {"image/bmp", "bmp"},
        {"text/html", std::nullopt},
        {std::nullopt, std::nullopt},
        {"IMAGE/PNG", std::nullopt},
        {"image/png\xff", std::nullopt},
        {"image/jpg", std::nullopt},
        {"application/x-desktop", std::nullopt},
    };
    for (const auto& [type, extension] : cases)
        EXPECT_EQ(shell::image_extension(type), extension) << type.value_or("<none>").constData();
}

TEST(ImageSave, FileNameFromAddressAlwaysEndsInTheImageExtension) {
    struct Case {
        const char* url;
        const char* extension;
        const char* name;
    };
    const Case cases[] = {
        {"https://h.test/a/cat.png?size=2#top", "png", "cat.png"},
        {"https://h.test/photo", "jpg", "photo.jpg"},
        {"https://h.test/photo.jpeg", "jpg", "photo.jpeg"},
        {"https://h.test/CAT.PNG", "png", "CAT.PNG"},
        {"https://h.test/photo.php", "png", "photo.php.png"},
        {"https://h.test/x.desktop", "png", "x.desktop.png"},
        {"https://h.test/run.sh?x=1.png", "gif", "run.sh.gif"},
        {"https://h.test/pic.jpg", "png", "pic.jpg.png"},
        {"https://h.test/dir/", "webp", "image.webp"},
        {"https://h.test/..%zz", "png", "zz.png"},
        {"https://h.test/my%20cat.gif", "gif", "my20cat.gif"},
        {"https://h.test", "png", "h.test.png"},
        {"https://h.test/pic#frag/x.png", "bmp", "pic.bmp"},
        {"https://h.test/ünï cödé", "svg", "n cd.svg"},
        {"https://h.test/%20.x.%20", "png", "20.x.20.png"},
        {"https://h.test/ ..pic.. ", "png", "pic.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell::image_file_name(QString::fromUtf8(c.url), c.extension), c.name) << c.url;
    }
}

class Folder : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList entries() const {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
};

TEST_F(Folder, CountsUpPastEveryExistingEntry) {
    const QString folder = dir.path();
    EXPECT_EQ(shell::write_new_file(folder, "cat.png", "1").value(), path("cat.png"));
    EXPECT_EQ(shell::write_new_file(folder, "cat.png", "2").value(), path("cat (1).png"));
    EXPECT_EQ(shell::write_new_file(folder, "cat.png", "3").value(), path("cat (2).png"));
    EXPECT_EQ(read_file(path("cat (1).png")), "2");
    EXPECT_EQ(shell::write_new_file(folder, "image", "").value(), path("image"));
    EXPECT_EQ(shell::write_new_file(folder, "image", "").value(), path("image (1)"));
    EXPECT_EQ(shell::write_new_file(folder, "a.b.c", "").value(), path("a.b.c"));
    EXPECT_EQ(shell::write_new_file(folder, "a.b.c", "").value(), path("a.b (1).c"));
    ASSERT_TRUE(QDir(folder).mkdir("box.png"));
    EXPECT_EQ(shell::write_new_file(folder, "box.png", "").value(), path("box (1).png"));
}

// Names beyond what a file system takes are shortened to fit, with their counter and extension,
// and never end inside a character of several bytes.
TEST_F(Folder, AVeryLongNameIsShortenedToFitWithItsCounterAndExtension) {
    struct Case {
        const char* what;
        QString name;
        QString first, second;  // the names of the first two saves
    };
    const QString e_acute = QString::fromUtf8("\u00e9");  // two bytes
    const QString euro = QString::fromUtf8("\u20ac");     // three bytes
    const Case cases[] = {
        {"ASCII", QString(300, u'a') + ".png", QString(251, u'a') + ".png",
         QString(247, u'a') + " (1).png"},
        {"two-byte characters", e_acute.repeated(200) + ".png", e_acute.repeated(125) + ".png",
         e_acute.repeated(123) + " (1).png"},
        {"three-byte characters", euro.repeated(100) + ".jpeg", euro.repeated(83) + ".jpeg",
         euro.repeated(82) + " (1).jpeg"},
        {"a cut that ends in blanks and dots",
         QString(249, u'b') + " ." + QString(40, u'c') + ".gif", QString(249, u'b') + ".gif",
         QString(247, u'b') + " (1).gif"},
        {"no extension", QString(400, u'd'), QString(255, u'd'), QString(251, u'd') + " (1)"},
        // no room for the stem beside it: cut as one piece, without dots
        {"an extension too long to keep", "x.run." + QString(300, u'e'),
         "x_run_" + QString(249, u'e'), "x_run_" + QString(245, u'e') + " (1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const auto first = shell::write_new_file(folder.path(), c.name, "1");
        const auto second = shell::write_new_file(folder.path(), c.name, "2");
        ASSERT_TRUE(first.ok() && second.ok())
            << (first.ok() ? second : first).error().toStdString();
        EXPECT_EQ(QFileInfo(first.value()).fileName(), c.first);
        EXPECT_EQ(QFileInfo(second.value()).fileName(), c.second);
        EXPECT_EQ(read_file(second.value()), "2");
        for (const QString& saved : {first.value(), second.value()})
            EXPECT_LE(QFileInfo(saved).fileName().toUtf8().size(), 255);
    }
    // The counter's own digits come out of the stem as well.
    QTemporaryDir folder;
    const QString name = QString(300, u'f') + ".webp";
    QString last;
    for (int i = 0; i <= 10; ++i) last = shell::write_new_file(folder.path(), name, "").value();
    EXPECT_EQ(QFileInfo(last).fileName(), QString(245, u'f') + " (10).webp");
}

TEST_F(Folder, NeverFollowsALinkNamedLikeTheFile) {
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("planted");
    ASSERT_EQ(symlink(QFile::encodeName(target).constData(),
                      QFile::encodeName(path("dog.png")).constData()),
              0);
    EXPECT_EQ(shell::write_new_file(dir.path(), "dog.png", "woof").value(), path("dog (1).png"));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(QFileInfo(path("dog.png")).symLinkTarget(), target);
}

TEST_F(Folder, ConcurrentWritesOfOneNameGetTheirOwnFiles) {
    constexpr int kWriters = 8;
    std::vector<std::thread> writers;
    std::vector<QString> paths(kWriters);
    for (int i = 0; i < kWriters; ++i)
        writers.emplace_back([&, i] {
            paths[i] = shell::write_new_file(dir.path(), "cat.png", QByteArray::number(i)).value();
        });
    for (auto& w : writers) w.join();
    EXPECT_EQ(entries().size(), kWriters);
    for (int i = 0; i < kWriters; ++i) EXPECT_EQ(read_file(paths[i]), QByteArray::number(i));
}

// A full disk, as a file-size limit in a child process: the half-written file goes again.
TEST_F(Folder, AWriteThatFailsLeavesNoFile) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the child
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const auto r = shell::write_new_file(dir.path(), "cat.png", QByteArray(100000, 'x'));
        const QByteArray text = r ? QByteArray("saved") : r.error().toUtf8();
        (void)!write(report[1], text.constData(), text.size());
        _exit(0);
    }
    close(report[1]);
    QByteArray text;
    char buffer[256];
    for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(text, "File too large (os error 27)");
    EXPECT_EQ(entries(), QStringList{});
}

TEST_F(Folder, MissingFolderIsAnOsError) {
    const auto r = shell::write_new_file(path("gone"), "cat.png", "");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}

class SaveImage : public ::testing::Test {
  protected:
    void SetUp() override {
        server.route("/img/cat.png", {200, "OK", {{"Content-Type", "image/png"}}, png});
        server.route("/img/photo", {200, "OK", {{"Content-Type", "image/jpeg; q=1"}}, "jpeg"});
        server.route("/forbidden.png", {403, "Forbidden", {}, "no"});
        server.route("/odd.png", {599, "Odd", {}, "no"});
        server.route("/old", {301, "Moved Permanently", {{"Location", "/img/cat.png"}}, {}});
        server.route("/to-ftp", {302, "Found", {{"Location", "ftp://127.0.0.1/cat.png"}}, {}});
        server.route("/to-file", {302, "Found", {{"Location", "file:///etc/hostname"}}, {}});
        server.route("/x.desktop", {200, "OK", {{"Content-Type", "image/png"}}, png});
    }

    shell::ImageSaveSystem system() {
        return {[this] { return downloads; }, [this] { return home; },
                [this](const QString& p) { revealed << p; }, limits};
    }
    shell::CommandResult save(const QString& url) {
        return shell::save_image_to_downloads(url, system());
    }
    QString saved(const QString& name) const { return downloads_dir.filePath(name); }

    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(70000, 'p');
    TestHttpServer server;
    QTemporaryDir downloads_dir, home_dir;
    std::optional<QString> downloads = downloads_dir.filePath("Downloads");
    std::optional<QString> home = home_dir.path();
    QStringList revealed;
    shell::TransferLimits limits = shell::kImageLimits;
};

TEST_F(SaveImage, SavesTheBytesUnderAFreeNameAndRevealsThem) {
    auto first = save(server.url("/img/cat.png?size=2"));
    ASSERT_TRUE(first.ok()) << first.error().toStdString();
    EXPECT_EQ(first.value().toString(), saved("Downloads/cat.png"));
    EXPECT_EQ(read_file(saved("Downloads/cat.png")), png);
    EXPECT_EQ(revealed, QStringList{QFileInfo(saved("Downloads/cat.png")).canonicalFilePath()});

    EXPECT_EQ(save(server.url("/img/cat.png")).value().toString(), saved("Downloads/cat (1).png"));
    EXPECT_EQ(save(server.url("/img/photo")).value().toString(), saved("Downloads/photo.jpg"));
    // A redirect is followed; the name still comes from the address asked for.
    EXPECT_EQ(save(server.url("/old")).value().toString(), saved("Downloads/old.png"));
    EXPECT_EQ(read_file(saved("Downloads/old.png")), png);
    // An address that ends in a name longer than a file name may be: saved under a shortened one.
    const QString longest = QString(251, u'l') + ".png";
    server.route("/img/" + QByteArray(400, 'l') + ".png",
                 {200, "OK", {{"Content-Type", "image/png"}}, png});
    EXPECT_EQ(save(server.url("/img/" + QString(400, u'l') + ".png?x=1")).value().toString(),
              saved("Downloads/" + longest));
    EXPECT_EQ(read_file(saved("Downloads/" + longest)), png);
    // An image whose address names a launcher lands as an image.
    EXPECT_EQ(save(server.url("/x.desktop")).value().toString(), saved("Downloads/x.desktop.png"));
}

TEST_F(SaveImage, WorksOverTls) {
    TestHttpServer tls(true);
    tls.route("/cat.png", {200, "OK", {{"Content-Type", "image/png"}}, png});
    const auto r = save(tls.url("/cat.png"));
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_EQ(read_file(r.value().toString()), png);
}

TEST_F(SaveImage, TwoConcurrentSavesOfOneAddressKeepBothFiles) {
    shell::CommandResult results[2] = {fw::err(""), fw::err("")};
    std::thread other([&] { results[1] = save(server.url("/img/cat.png")); });
    results[0] = save(server.url("/img/cat.png"));
    other.join();
    ASSERT_TRUE(results[0].ok() && results[1].ok());
    QStringList names{QFileInfo(results[0].value().toString()).fileName(),
                      QFileInfo(results[1].value().toString()).fileName()};
    names.sort();
    EXPECT_EQ(names, (QStringList{"cat (1).png", "cat.png"}));
    EXPECT_EQ(read_file(saved("Downloads/cat.png")), png);
    EXPECT_EQ(read_file(saved("Downloads/cat (1).png")), png);
}

TEST_F(SaveImage, RejectsWithTheTextsOfEachFailure) {
    const int closed = TestHttpServer::closed_port();
    struct Case {
        QString url;
        QString error;
    };
    const Case cases[] = {
        {server.url("/forbidden.png"), "Download failed (403 Forbidden)"},
        {server.url("/odd.png"), "Download failed (599 <unknown status code>)"},
        {server.url("/missing.png"), "Download failed (404 Not Found)"},
        {QStringLiteral("http://127.0.0.1:%1/x.png").arg(closed),
         QStringLiteral("error sending request for url (http://127.0.0.1:%1/x.png)").arg(closed)},
        {server.url("/to-ftp"), "error following redirect for url (ftp://127.0.0.1/cat.png)"},
        {server.url("/to-file"), "error following redirect for url (file:///etc/hostname)"},
    };
    for (const auto& c : cases) {
        const auto r = save(c.url);
        ASSERT_FALSE(r.ok()) << c.url.toStdString();
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_FALSE(QFile::exists(saved("Downloads"))) << "nothing is written before the body is in";
    EXPECT_TRUE(revealed.isEmpty());
}

TEST_F(SaveImage, HostileAnswersFailWithAClearTextAndWriteNothing) {
    server.route("/page.png", {200, "OK", {{"Content-Type", "text/html"}}, "<html>"});
    server.route(
        "/launcher.desktop",
        {200, "OK", {{"Content-Type", "application/x-desktop"}}, "[Desktop Entry]\nExec=sh\n"});
    server.route("/untyped.png", {200, "OK", {}, png});
    const shell::TransferLimits roomy = shell::kImageLimits;
    std::vector<LimitCase> cases = {
        {"/page.png", roomy, "Not an image"},
        {"/launcher.desktop", roomy, "Not an image"},
        {"/untyped.png", roomy, "Not an image"},
    };
    for (auto& c : route_limit_cases(server, ".png", {{"Content-Type", "image/png"}}))
        cases.push_back(c);
    for (const auto& c : cases) {
        limits = c.limits;
        const auto r = save(server.url(c.path));
        ASSERT_FALSE(r.ok()) << c.path.toStdString();
        EXPECT_EQ(r.error(), c.text) << c.path.toStdString();
        EXPECT_EQ(QDir(saved("Downloads")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{})
            << c.path.toStdString();
    }
    EXPECT_TRUE(revealed.isEmpty());
}

TEST_F(SaveImage, RefusesOtherSchemesWithoutARequest) {
    const QString address = server.url("/img/cat.png").mid(4);  // "://127.0.0.1:port/..."
    for (const QString& url :
         {"ftp" + address, "HTTPS" + address, "Http" + address, QStringLiteral("cat.png")}) {
        const auto r = save(url);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "Unsupported image URL");
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SaveImage, FallsBackToHomeAndFailsWithoutEither) {
    downloads.reset();
    EXPECT_EQ(save(server.url("/img/cat.png")).value().toString(), home_dir.filePath("cat.png"));
    home.reset();
    const auto r = save(server.url("/img/cat.png"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "unknown path");
}

TEST_F(SaveImage, AFolderThatCannotBeMadeIsAnOsError) {
    QFile blocker(saved("Downloads"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    downloads = saved("Downloads/inner");
    const auto r = save(server.url("/img/cat.png"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Not a directory (os error 20)");
}

TEST(UserFolders, DownloadsFromUserDirsElseNothing) {
    QTemporaryDir home;
    const QByteArray saved_home = qgetenv("HOME"), saved_config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::home_folder(), home.path());
    EXPECT_EQ(platform::downloads_folder(), std::nullopt);

    QDir(home.path()).mkpath(".config");
    QFile dirs(home.filePath(".config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write(
        "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        "XDG_DOWNLOAD_DIR=\"$HOME/T\xc3\xa9l\xc3\xa9"
        "chargements\"\n");
    dirs.close();
    EXPECT_EQ(platform::downloads_folder(), home.path() + QString::fromUtf8("/Téléchargements"));

    qputenv("HOME", saved_home);
    if (saved_config.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved_config);
}

TEST(GrantMediaPermissions, AnswersFalseForAnyWindowAndOrigin) {
    FakeApp app;
    app.windows["main"] = FakeWindow{};
    EXPECT_EQ(shell::grant_media_permissions(app, "main", "https://anything.test").value(),
              QJsonValue(false));
    EXPECT_EQ(shell::grant_media_permissions(app, "main", "").value(), QJsonValue(false));
    const auto r = shell::grant_media_permissions(app, "gone", "https://anything.test");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "current webview is not a WebviewWindow");
}

}  // namespace
