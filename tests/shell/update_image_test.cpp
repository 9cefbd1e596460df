// Bundle signatures, update images and bundle copies: what the installer relies on.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "bundle_fixture.h"
#include "platform/bundle_files.h"
#include "platform/disk_image.h"
#include "qt_print.h"

namespace {

mode_t mode_of(const QString& path) {
    struct stat status {};
    lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

struct TarEntry {
    QByteArray path;
    mode_t type = AE_IFREG;
    QByteArray data;  // file content, or link target
    bool hard = false;
};

void write_tar(const QString& file, const std::vector<TarEntry>& entries) {
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    archive_write_open_filename(writer, QFile::encodeName(file).constData());
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.constData());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, 0644);
        if (e.hard) archive_entry_set_hardlink(entry, e.data.constData());
        if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.data.constData());
        if (e.type == AE_IFREG && !e.hard) archive_entry_set_size(entry, e.data.size());
        archive_write_header(writer, entry);
        if (e.type == AE_IFREG && !e.hard)
            archive_write_data(writer, e.data.constData(), e.data.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

class UpdateImage : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QByteArray key = generate_signing_key();
    QString at(const QString& name) const { return dir.filePath(name); }
};

TEST_F(UpdateImage, SignatureNamesTheSignersKey) {
    make_signed_test_bundle(at("A.app"), "1", key);
    make_signed_test_bundle(at("B.app"), "1", key);
    make_signed_test_bundle(at("C.app"), "1", generate_signing_key());
    const auto a = platform::verify_bundle(at("A.app"));
    ASSERT_TRUE(a.ok()) << a.error().toStdString();
    EXPECT_EQ(a.value().size(), 32);
    EXPECT_EQ(platform::verify_bundle(at("B.app")).value(), a.value());
    EXPECT_NE(platform::verify_bundle(at("C.app")).value(), a.value());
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
    ASSERT_TRUE(platform::sign_bundle(at("Quelvane.app"), key).ok());
    ASSERT_TRUE(platform::write_image(at("Quelvane.app"), at("update.dmg")).ok());

    QDir().mkdir(at("unpacked"));
    const auto unpacked = platform::unpack_image(at("update.dmg"), at("unpacked"));
    ASSERT_TRUE(unpacked.ok()) << unpacked.error().toStdString();
    EXPECT_EQ(platform::verify_bundle(at("unpacked/Quelvane.app")).value(),
              platform::verify_bundle(at("Quelvane.app")).value());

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
        {"link to a sibling folder", {{"X.app/d/l", AE_IFLNK, "../a"}}, true},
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

TEST_F(UpdateImage, UnpackingSomethingElseFails) {
    write_test_file(at("junk.dmg"), "this is no archive", 0644);
    QDir().mkdir(at("into"));
    EXPECT_FALSE(platform::unpack_image(at("junk.dmg"), at("into")).ok());
    EXPECT_FALSE(platform::unpack_image(at("missing.dmg"), at("into")).ok());
}

TEST_F(UpdateImage, ToolSignsAndPacksABuiltBundle) {
    write_test_file(at("key.pem"), key, 0600);
    make_test_bundle(at("Quelvane.app"), "3");
    QProcess tool;
    tool.start(QV_UPDATE_IMAGE_TOOL,
               {"image", "--key", at("key.pem"), at("Quelvane.app"), at("update.dmg")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    QDir().mkdir(at("into"));
    ASSERT_TRUE(platform::unpack_image(at("update.dmg"), at("into")).ok());
    EXPECT_TRUE(platform::verify_bundle(at("into/Quelvane.app")).ok());

    tool.start(QV_UPDATE_IMAGE_TOOL, {"sign", "--key", at("Quelvane.app"), at("Quelvane.app")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_NE(tool.exitCode(), 0) << "a bundle is no key";
}

}  // namespace
