// Bundle signatures, update images and bundle copies: what the installer relies on.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "bundle_fixture.h"
#include "platform/bundle_files.h"
#include "platform/disk_image.h"
#include "qt_print.h"
#include "tar_fixture.h"

namespace {

mode_t mode_of(const QString& path) {
    struct stat status {};
    lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

class UpdateImage : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QByteArray key = generate_signing_key();
    QString at(const QString& name) const { return dir.filePath(name); }
};

TEST_F(UpdateImage, SignatureNamesTheSignersKeyAndTheSignedIdentity) {
    make_signed_test_bundle(at("A.app"), "1", key, "4.8.0");
    make_signed_test_bundle(at("B.app"), "1", key, "10.0");
    make_signed_test_bundle(at("C.app"), "1", generate_signing_key());
    const auto a = platform::verify_bundle(at("A.app"));
    ASSERT_TRUE(a.ok()) << a.error().toStdString();
    EXPECT_EQ(a.value().key.size(), 32);
    EXPECT_EQ(a.value().identity, (platform::BundleIdentity{kTestIdentifier, "4.8.0"}));
    EXPECT_EQ(platform::verify_bundle(at("B.app")).value().key, a.value().key);
    EXPECT_EQ(platform::verify_bundle(at("B.app")).value().identity.version, "10.0");
    EXPECT_NE(platform::verify_bundle(at("C.app")).value().key, a.value().key);
    make_test_bundle(at("Unsigned.app"), "1");
    EXPECT_FALSE(platform::verify_bundle(at("Unsigned.app")).ok());
}

TEST_F(UpdateImage, AnyChangeAfterSigningBreaksTheSignature) {
    struct Case {
        const char* change;
        std::function<void(const QString& bundle)> apply;
    };
    const Case cases[] = {
        {"file content",
         [](const QString& b) { write_test_file(b + "/Contents/MacOS/quelvane", "evil", 0755); }},
        {"file mode",
         [](const QString& b) {
             chmod(QFile::encodeName(b + "/Contents/Resources/notes.txt"), 0666);
         }},
        {"added file",
         [](const QString& b) { write_test_file(b + "/Contents/MacOS/extra", "", 0644); }},
        {"removed file",
         [](const QString& b) { QFile::remove(b + "/Contents/Resources/notes.txt"); }},
        {"added folder", [](const QString& b) { QDir().mkpath(b + "/Contents/Plugins"); }},
        {"link target",
         [](const QString& b) {
             QFile::remove(b + "/Contents/current");
             symlink("/bin/sh", QFile::encodeName(b + "/Contents/current").constData());
         }},
        {"file in the signature folder",
         [](const QString& b) { write_test_file(b + "/Contents/_CodeSignature/x", "", 0644); }},
        {"manifest edited",
         [](const QString& b) {
             const QString m = b + "/Contents/_CodeSignature/manifest";
             write_test_file(m, read_test_file(m).replace("0640", "0666"), 0644);
             chmod(QFile::encodeName(b + "/Contents/Resources/notes.txt"), 0666);
         }},
        {"signed version edited",
         [](const QString& b) {
             const QString m = b + "/Contents/_CodeSignature/manifest";
             write_test_file(m, read_test_file(m).replace("version 4.8.0", "version 9.8.0"), 0644);
         }},
        {"bundle folder opened to everyone", [](const QString& b) { set_mode(b, 0777); }},
        {"bundle folder mode changed", [](const QString& b) { set_mode(b, 0700); }},
        {"manifest writable by others",
         [](const QString& b) { set_mode(b + "/Contents/_CodeSignature/manifest", 0666); }},
        {"bundle folder replaced by a link",
         [](const QString& b) {
             QDir().rename(b, b + ".real");
             symlink(QFile::encodeName(b + ".real").constData(), QFile::encodeName(b).constData());
         }},
    };
    for (const auto& c : cases) {
        QTemporaryDir case_dir;
        const QString bundle = case_dir.filePath("Quelvane.app");
        make_signed_test_bundle(bundle, "1", key);
        ASSERT_TRUE(platform::verify_bundle(bundle).ok());
        c.apply(bundle);
        EXPECT_FALSE(platform::verify_bundle(bundle).ok()) << c.change;
    }
}

TEST_F(UpdateImage, ImageAndCopyKeepEveryEntryAsSigned) {
    make_signed_test_bundle(at("Quelvane.app"), "2", key);
    chmod(QFile::encodeName(at("Quelvane.app/Contents/Resources")).constData(), 0555);
    sign_test_bundle(at("Quelvane.app"), key);
    ASSERT_TRUE(platform::write_image(at("Quelvane.app"), at("update.dmg")).ok());

    QDir().mkdir(at("unpacked"));
    const auto unpacked = platform::unpack_image(at("update.dmg"), at("unpacked"));
    ASSERT_TRUE(unpacked.ok()) << unpacked.error().toStdString();
    EXPECT_EQ(platform::verify_bundle(at("unpacked/Quelvane.app")).value().key,
              platform::verify_bundle(at("Quelvane.app")).value().key);

    const auto copied = platform::copy_bundle(at("unpacked/Quelvane.app"), at("copy/Next.app"));
    EXPECT_FALSE(copied.ok()) << "the copy's parent folder must exist";
    QDir().mkdir(at("copy"));
    ASSERT_TRUE(platform::copy_bundle(at("unpacked/Quelvane.app"), at("copy/Next.app")).ok());
    EXPECT_TRUE(platform::verify_bundle(at("copy/Next.app")).ok());
    EXPECT_EQ(mode_of(at("copy/Next.app/Contents/Resources")), 0555u);
    EXPECT_EQ(mode_of(at("copy/Next.app/Contents/MacOS/quelvane")), 0755u);
    EXPECT_EQ(QFileInfo(at("copy/Next.app/Contents/current")).symLinkTarget(),
              at("copy/Next.app/Contents/MacOS/quelvane"));
    EXPECT_FALSE(platform::copy_bundle(at("unpacked/Quelvane.app"), at("copy/Next.app")).ok())
        << "never over an existing entry";
    chmod(QFile::encodeName(at("Quelvane.app/Contents/Resources")).constData(), 0755);
    chmod(QFile::encodeName(at("unpacked/Quelvane.app/Contents/Resources")).constData(), 0755);
    chmod(QFile::encodeName(at("copy/Next.app/Contents/Resources")).constData(), 0755);
}

TEST_F(UpdateImage, UnpackingRefusesEntriesThatReachOutside) {
    struct Case {
        const char* what;
        std::vector<TarEntry> entries;
        bool accepted;
    };
    const Case cases[] = {
        {"plain bundle",
         {{"X.app/", AE_IFDIR}, {"./X.app/a", AE_IFREG, "a"}, {"X.app/l", AE_IFLNK, "a"}},
         true},
        {"link to a sibling folder",
         {{"X.app/a/f", AE_IFREG, "f"}, {"X.app/d/l", AE_IFLNK, "../a"}},
         true},
        {"link to its own bundle folder", {{"X.app/d/l", AE_IFLNK, ".."}}, true},
        {"absolute path", {{"/tmp/quelvane-test-absolute", AE_IFREG, "x"}}, false},
        {"parent path", {{"../outside", AE_IFREG, "x"}}, false},
        {"parent inside a path", {{"X.app/../../outside", AE_IFREG, "x"}}, false},
        {"absolute link", {{"X.app/l", AE_IFLNK, "/etc"}}, false},
        {"link climbing out", {{"X.app/d/l", AE_IFLNK, "../../.."}}, false},
        {"link then a write through it",
         {{"X.app/l", AE_IFLNK, "."}, {"X.app/l/f", AE_IFREG, "x"}},
         false},
        {"hard link", {{"X.app/a", AE_IFREG, "a"}, {"X.app/h", AE_IFREG, "X.app/a", true}}, false},
        {"fifo", {{"X.app/p", AE_IFIFO}}, false},
        {"link that leads nowhere", {{"X.app/l", AE_IFLNK, "missing"}}, false},
        {"link at the top", {{"Y.app/a", AE_IFREG, "a"}, {"X.app", AE_IFLNK, "Y.app"}}, false},
        {"link into a neighbouring bundle",
         {{"Y.app/a", AE_IFREG, "a"}, {"X.app/l", AE_IFLNK, "../Y.app/a"}},
         false},
        // Each link reads as inside on its own; followed, the second one climbs out.
        {"chained links",
         {{"X.app/a/b/l2", AE_IFLNK, "../.."}, {"X.app/l1", AE_IFLNK, "a/b/l2/../../.."}},
         false},
        {"sparse file", {{"X.app/big", AE_IFREG, "data", false, 0644, true}}, false},
    };
    for (const auto& c : cases) {
        QTemporaryDir case_dir;
        const QString image = case_dir.filePath("image.dmg"),
                      into = case_dir.filePath("sandbox/into");
        QDir().mkpath(into);
        write_tar(image, c.entries);
        const auto unpacked = platform::unpack_image(image, into);
        EXPECT_EQ(unpacked.ok(), c.accepted)
            << c.what << ": " << (unpacked ? "" : unpacked.error().toStdString());
        EXPECT_EQ(
            QDir(case_dir.filePath("sandbox")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{"into"})
            << c.what;
    }
    EXPECT_FALSE(QFile::exists("/tmp/quelvane-test-absolute"));
}

TEST_F(UpdateImage, UnpackingWorksInAFolderReachedThroughALink) {
    QDir().mkpath(at("real/into"));
    ASSERT_EQ(symlink(QFile::encodeName(at("real")).constData(),
                      QFile::encodeName(at("linked")).constData()),
              0);
    write_tar(at("image.dmg"), {{"X.app/a", AE_IFREG, "a"}, {"X.app/l", AE_IFLNK, "a"}});
    const auto unpacked = platform::unpack_image(at("image.dmg"), at("linked/into"));
    ASSERT_TRUE(unpacked.ok()) << unpacked.error().toStdString();
    EXPECT_EQ(read_test_file(at("real/into/X.app/l")), "a");
}

TEST_F(UpdateImage, UnpackingSomethingElseFails) {
    write_test_file(at("junk.dmg"), "this is no archive", 0644);
    QDir().mkdir(at("into"));
    EXPECT_FALSE(platform::unpack_image(at("junk.dmg"), at("into")).ok());
    EXPECT_FALSE(platform::unpack_image(at("missing.dmg"), at("into")).ok());
}

TEST_F(UpdateImage, SigningRefusesWhatOthersMayChangeAndIdentitiesItCannotWrite) {
    struct Case {
        const char* what;
        std::function<void(const QString& bundle)> prepare;
        platform::BundleIdentity identity;
    };
    const Case cases[] = {
        {"bundle folder writable by the group", [](const QString& b) { set_mode(b, 0775); }},
        {"file writable by others",
         [](const QString& b) { set_mode(b + "/Contents/Resources/notes.txt", 0646); }},
        {"folder writable by everyone",
         [](const QString& b) { set_mode(b + "/Contents/MacOS", 0777); }},
        {"version that is no number", [](const QString&) {}, {kTestIdentifier, "4.8-beta"}},
        {"identifier with a space", [](const QString&) {}, {"com.quelvane native", "4.8.0"}},
        {"no identifier", [](const QString&) {}, {"", "4.8.0"}},
    };
    for (const auto& c : cases) {
        QTemporaryDir case_dir;
        const QString bundle = case_dir.filePath("Quelvane.app");
        make_test_bundle(bundle, "1");
        c.prepare(bundle);
        const auto identity = c.identity.version.isEmpty()
                                  ? platform::BundleIdentity{kTestIdentifier, "4.8.0"}
                                  : c.identity;
        EXPECT_FALSE(platform::sign_bundle(bundle, key, identity).ok()) << c.what;
        EXPECT_FALSE(QFile::exists(bundle + "/" + platform::kManifestPath)) << c.what;
    }
}

TEST(Manifest, ReadsBackWhatSigningWritesAndNothingLooser) {
    QTemporaryDir dir;
    const QString bundle = dir.filePath("Quelvane.app");
    make_test_bundle(bundle, "1");
    write_test_file(bundle + "/Contents/Resources/a name with spaces & 100%", "x", 0644);
    sign_test_bundle(bundle, generate_signing_key(), "4.8.0");
    const QByteArray text = read_test_file(bundle + "/" + platform::kManifestPath);
    const auto parsed = platform::parse_manifest(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error().toStdString();
    const platform::Manifest& m = parsed.value();
    EXPECT_EQ(m.identity, (platform::BundleIdentity{kTestIdentifier, "4.8.0"}));
    EXPECT_EQ(m.folder_mode, 0755u);
    EXPECT_EQ(m.key.size(), 32);
    EXPECT_EQ(m.signature.size(), 64);
    EXPECT_FALSE(m.signed_text.contains("\nsignature "));
    EXPECT_EQ(platform::manifest_text(platform::manifest_head(m.identity, m.folder_mode, m.key),
                                      m.signature, platform::manifest_lines(m.entries)),
              text);
    bool spaced = false;
    for (const auto& e : m.entries) spaced |= e.path.endsWith("a name with spaces & 100%");
    EXPECT_TRUE(spaced);

    const QList<QByteArray> lines = text.split('\n');
    const auto with_line = [&](int index, const QByteArray& line) {
        QList<QByteArray> changed = lines;
        changed[index] = line;
        return changed.join('\n');
    };
    const int entry = 6;  // the first entry line
    const std::pair<const char*, QByteArray> refused[] = {
        {"empty", ""},
        {"no final line break", text.chopped(1)},
        {"other format", with_line(0, "quelvane-code-signature 1")},
        {"version with letters", with_line(2, "version 4.8.0b")},
        {"version with an empty part", with_line(2, "version 4..8")},
        {"mode not octal", with_line(3, "mode 0855")},
        {"short key", with_line(4, "key AAAA")},
        {"signature missing", with_line(5, "signatures " + lines[5].mid(10))},
        {"unknown entry kind", with_line(entry, "x 0755 Contents")},
        {"path climbing out", with_line(entry, "d 0755 Contents/../..")},
        {"absolute path", with_line(entry, "d 0755 /etc")},
        {"path written loosely", with_line(entry, "d 0755 Cont%65nts")},
        {"path with a zero byte", with_line(entry, "d 0755 Contents%00")},
        {"digest in capitals", with_line(entry, "f 0644 1 " + QByteArray(64, 'A') + " Contents/x")},
        {"size with a sign", with_line(entry, "f 0644 +1 " + QByteArray(64, 'a') + " Contents/x")},
        {"size with a leading zero",
         with_line(entry, "f 0644 01 " + QByteArray(64, 'a') + " Contents/x")},
        {"extra field", with_line(entry, "d 0755 Contents extra")},
        {"blank entry line", with_line(entry, "")},
    };
    for (const auto& [what, changed] : refused)
        EXPECT_FALSE(platform::parse_manifest(changed).ok()) << what;
}

TEST(Manifest, VersionsCompareByNumbers) {
    struct Case {
        const char *a, *b;
        std::optional<int> order;
    };
    const Case cases[] = {
        {"4.8.0", "4.7.1", 1},
        {"4.7.1", "4.7.1", 0},
        {"4.10.0", "4.9.9", 1},
        {"4.8", "4.8.0", 0},
        {"4.7.0", "4.7.1", -1},
        {"5", "4.99.99", 1},
        {"4.8.0-beta", "4.7", std::nullopt},
        {"", "1", std::nullopt},
        {"4..8", "1", std::nullopt},
        {" 4.8", "1", std::nullopt},
        {"1", "9999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST_F(UpdateImage, ToolSignsAndPacksABuiltBundleWithItsVersion) {
    write_test_file(at("key.pem"), key, 0600);
    make_test_bundle(at("Quelvane.app"), "3");
    QProcess tool;
    tool.start(QV_UPDATE_IMAGE_TOOL, {"image", "--key", at("key.pem"), "--version", "4.9.2",
                                      at("Quelvane.app"), at("update.dmg")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    QDir().mkdir(at("into"));
    ASSERT_TRUE(platform::unpack_image(at("update.dmg"), at("into")).ok());
    const auto verified = platform::verify_bundle(at("into/Quelvane.app"));
    ASSERT_TRUE(verified.ok()) << verified.error().toStdString();
    EXPECT_EQ(verified.value().identity, (platform::BundleIdentity{kTestIdentifier, "4.9.2"}))
        << "the identifier is the application's own";

    const QStringList refused[] = {
        {"sign", "--key", at("Quelvane.app"), "--version", "4.9.2", at("Quelvane.app")},
        {"sign", "--key", at("key.pem"), "--version", "next", at("Quelvane.app")},
        {"sign", "--key", at("key.pem"), at("Quelvane.app")},
    };
    for (const QStringList& args : refused) {
        tool.start(QV_UPDATE_IMAGE_TOOL, args);
        ASSERT_TRUE(tool.waitForFinished(30000));
        EXPECT_NE(tool.exitCode(), 0) << args.join(' ').toStdString();
    }
}

}  // namespace
