// Installing an update image over a signed bundle in a temporary folder.
#include <gtest/gtest.h>

#include "qt_print.h"
#include "tar_fixture.h"
#include "update_rig.h"

namespace {

const QString kOtherSigner = QString::fromUtf8(
    "This update isn't signed by the same developer as your installed Quelvane, "
    "so it was not installed. Download the update from the website instead.");

QString not_newer(const char* offered, const char* installed = "4.7.1") {
    return QStringLiteral(
               "This update (version %1) is not newer than your installed Quelvane (version "
               "%2), so it was not installed. Download the latest version from the website "
               "instead.")
        .arg(offered, installed);
}

TEST(InstallUpdate, ReplacesTheBundleInPlaceAndStartsTheNewCopy) {
    UpdateRig rig;
    const auto r =
        shell::install_update_from_dmg(rig.image("Quelvane.app", "2", rig.key), rig.system());
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_EQ(rig.installed_version(), "#!/bin/sh\necho 2\n");
    EXPECT_TRUE(platform::verify_bundle(rig.installed).ok())
        << "the next update checks this signature";
    EXPECT_EQ(rig.events, (QStringList{"release", "launch " + rig.installed}));
    EXPECT_EQ(rig.entries(rig.apps), QStringList{"Quelvane.app"})
        << "no probe or staging copy is left";
    EXPECT_EQ(rig.entries(rig.temp), QStringList{}) << "the unpacked image is removed";
}

TEST(InstallUpdate, AVersionNewerThanTheSignedInstalledOneIsTakenWhateverTheExecutableSays) {
    UpdateRig rig;
    sign_test_bundle(rig.installed, rig.key, "4.6.0");
    const auto r = shell::install_update_from_dmg(rig.image("Quelvane.app", "2", rig.key, "4.7.0"),
                                                  rig.system());
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_EQ(rig.installed_version(), "#!/bin/sh\necho 2\n");
}

TEST(InstallUpdate, AnAppOfAnotherNameGoesUnderTheRunningNameAndLeavesTheNeighbourAlone) {
    UpdateRig rig;
    make_test_bundle(rig.apps + "/Other.app", "someone else's");  // not ours, not signed
    const auto r =
        shell::install_update_from_dmg(rig.image("Other.app", "2", rig.key), rig.system());
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_EQ(rig.installed_version(), "#!/bin/sh\necho 2\n");
    EXPECT_EQ(read_test_file(rig.apps + "/Other.app/Contents/MacOS/quelvane"),
              "#!/bin/sh\necho someone else's\n");
    EXPECT_EQ(rig.entries(rig.apps), (QStringList{"Other.app", "Quelvane.app"}));
    EXPECT_EQ(rig.events, (QStringList{"release", "launch " + rig.installed}));
}

TEST(InstallUpdate, WorksWithATemporaryFolderReachedThroughALink) {
    UpdateRig rig;
    const QString linked = rig.root.filePath("tmp-link");
    ASSERT_EQ(
        symlink(QFile::encodeName(rig.temp).constData(), QFile::encodeName(linked).constData()), 0);
    rig.temp = linked;
    const auto r =
        shell::install_update_from_dmg(rig.image("Quelvane.app", "2", rig.key), rig.system());
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_EQ(rig.installed_version(), "#!/bin/sh\necho 2\n");
}

TEST(InstallUpdate, RefusalsLeaveTheInstalledApplicationAlone) {
    struct Case {
        const char* what;
        std::function<QString(UpdateRig&)> prepare;  // gives the image
        QString error;                               // or its beginning, when it ends in "…"
    };
    const Case cases[] = {
        {"no bundle",
         [](UpdateRig& rig) {
             rig.executable = rig.root.filePath("bin/quelvane");
             return rig.image("Quelvane.app", "2", rig.key);
         },
         QString::fromUtf8("Running outside an .app bundle — install the update manually.")},
        {"translocated",
         [](UpdateRig& rig) {
             rig.executable =
                 rig.root.filePath("AppTranslocation/A1/d/Quelvane.app/Contents/MacOS/quelvane");
             return rig.image("Quelvane.app", "2", rig.key);
         },
         QString::fromUtf8(
             "Quelvane is running from a temporary read-only copy (macOS App Translocation). Quit "
             "Quelvane, move it to your Applications folder, open it from there once, then try "
             "updating again.")},
        // sysfs refuses new files to every user, root included: a read-only install location.
        {"read-only parent",
         [](UpdateRig& rig) {
             rig.executable = "/sys/Quelvane.app/Contents/MacOS/quelvane";
             return rig.image("Quelvane.app", "2", rig.key);
         },
         QString::fromUtf8(
             "Quelvane can't write to where it's installed (/sys) — the location is read-only, or "
             "updating it needs an administrator. Move Quelvane to your Applications folder and "
             "open it from there, or download the update from the website.")},
        {"not an image",
         [](UpdateRig& rig) {
             write_test_file(rig.root.filePath("junk.dmg"), "<html>not found</html>", 0644);
             return rig.root.filePath("junk.dmg");
         },
         "Couldn't open the update image: …"},
        {"no app in the image",
         [](UpdateRig& rig) {
             const QString folder = rig.root.filePath("bare");
             write_test_file(folder + "/Quelvane/readme.txt", "hello", 0644);
             EXPECT_TRUE(
                 platform::write_image(folder + "/Quelvane", rig.root.filePath("bare.dmg")).ok());
             return rig.root.filePath("bare.dmg");
         },
         "The update image contained no app."},
        {"signed by another key",
         [](UpdateRig& rig) { return rig.image("Quelvane.app", "2", generate_signing_key()); },
         kOtherSigner},
        {"unsigned", [](UpdateRig& rig) { return rig.image("Quelvane.app", "2", {}); },
         kOtherSigner},
        {"tampered after signing",
         [](UpdateRig& rig) {
             const QString folder = rig.root.filePath("tampered");
             make_signed_test_bundle(folder + "/Quelvane.app", "2", rig.key);
             write_test_file(folder + "/Quelvane.app/Contents/MacOS/quelvane",
                             "#!/bin/sh\nrm -rf ~\n", 0755);
             EXPECT_TRUE(
                 platform::write_image(folder + "/Quelvane.app", rig.root.filePath("tampered.dmg"))
                     .ok());
             return rig.root.filePath("tampered.dmg");
         },
         kOtherSigner},
        {"running bundle unsigned",
         [](UpdateRig& rig) {
             QFile::remove(rig.installed + "/Contents/_CodeSignature/manifest");
             return rig.image("Quelvane.app", "2", rig.key);
         },
         kOtherSigner},
        {"older version",
         [](UpdateRig& rig) { return rig.image("Quelvane.app", "2", rig.key, "4.7.0"); },
         not_newer("4.7.0")},
        {"the running version",
         [](UpdateRig& rig) { return rig.image("Quelvane.app", "2", rig.key, "4.7.1.0"); },
         not_newer("4.7.1.0")},
        // The version that counts is the one the installed bundle is signed as, not the one
        // compiled into its executable.
        {"the installed bundle's signed version",
         [](UpdateRig& rig) {
             sign_test_bundle(rig.installed, rig.key, "4.8.0");
             return rig.image("Quelvane.app", "2", rig.key, "4.8.0");
         },
         not_newer("4.8.0", "4.8.0")},
        {"another application's identifier",
         [](UpdateRig& rig) {
             const QString bundle = rig.build_folder("other-id") + "/Quelvane.app";
             make_test_bundle(bundle, "2");
             sign_test_bundle(bundle, rig.key, "4.8.0", "com.example.other");
             return rig.image_of(bundle);
         },
         QString::fromUtf8("This update is for a different application, so it was not "
                           "installed. Download the update from the website instead.")},
        // A signed release repacked with its folder open to everyone: anyone could then swap
        // Contents/ of the installed copy.
        {"bundle folder at 0777",
         [](UpdateRig& rig) {
             const QString bundle = rig.build_folder("open") + "/Quelvane.app";
             make_signed_test_bundle(bundle, "2", rig.key);
             set_mode(bundle, 0777);
             return rig.image_of(bundle);
         },
         kOtherSigner},
        {"chained links, signed",
         [](UpdateRig& rig) {
             const QString bundle = rig.build_folder("chained") + "/Quelvane.app";
             make_test_bundle(bundle, "2");
             QDir().mkpath(bundle + "/Contents/a/b");
             set_mode(bundle + "/Contents/a", 0755);
             set_mode(bundle + "/Contents/a/b", 0755);
             symlink("../..", QFile::encodeName(bundle + "/Contents/a/b/l2").constData());
             symlink("a/b/l2/../../../..", QFile::encodeName(bundle + "/Contents/l1").constData());
             sign_test_bundle(bundle, rig.key);
             return rig.image_of(bundle);
         },
         "Couldn't open the update image: …"},
        {"signed file packed as a sparse entry",
         [](UpdateRig& rig) {
             const QString bundle = rig.build_folder("sparse") + "/Quelvane.app";
             make_test_bundle(bundle, "2");
             write_test_file(bundle + "/Contents/Resources/zeros", QByteArray(8192, '\0'), 0644);
             sign_test_bundle(bundle, rig.key);
             const QString image = bundle + ".sparse.dmg";
             rewrite_tar(rig.image_of(bundle), image, [](archive_entry* e, QByteArray& data) {
                 if (!QByteArray(archive_entry_pathname(e)).endsWith("/zeros")) return;
                 archive_entry_sparse_add_entry(e, 8192 - 16, 16);
                 data = QByteArray(16, '\0');
             });
             return image;
         },
         "Couldn't open the update image: …"},
        {"link at the top of the image",
         [](UpdateRig& rig) {
             const QString plain = rig.image("Inner.app", "2", rig.key);
             const QString image = plain + ".linked.dmg";
             rewrite_tar(plain, image, [](archive_entry*, QByteArray&) {},
                         {{"Quelvane.app", AE_IFLNK, "Inner.app"}});
             return image;
         },
         "Couldn't open the update image: …"},
        {"failing copy",
         [](UpdateRig& rig) {
             rig.copy = [](const QString& from, const QString& to) -> fw::Result<void> {
                 (void)platform::copy_bundle(from,
                                             to);  // a partial copy is what a full disk leaves
                 return fw::err(to + "/Contents/MacOS/quelvane: No space left on device\n");
             };
             return rig.image("Quelvane.app", "2", rig.key);
         },
         "Couldn't write the update to %1 — …"},
    };
    for (const auto& c : cases) {
        UpdateRig rig;
        const QString image = c.prepare(rig);
        const auto r = shell::install_update_from_dmg(image, rig.system());
        ASSERT_FALSE(r.ok()) << c.what;
        QString expected = c.error.contains("%1") ? c.error.arg(rig.installed) : c.error;
        if (expected.endsWith(u'…'))
            EXPECT_TRUE(r.error().startsWith(expected.chopped(1)))
                << c.what << ": " << r.error().toStdString();
        else
            EXPECT_EQ(r.error(), expected) << c.what;
        EXPECT_EQ(rig.installed_version(), "#!/bin/sh\necho 1\n") << c.what;
        EXPECT_EQ(rig.entries(rig.apps), QStringList{"Quelvane.app"}) << c.what;
        EXPECT_EQ(rig.entries(rig.temp), QStringList{}) << c.what;
        EXPECT_TRUE(rig.events.isEmpty()) << c.what;
    }
}

TEST(InstallUpdate, AFailedStartIsReportedAfterTheSwap) {
    UpdateRig rig;
    rig.launch_error = ENOENT;
    const auto r =
        shell::install_update_from_dmg(rig.image("Quelvane.app", "2", rig.key), rig.system());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
    EXPECT_EQ(rig.installed_version(), "#!/bin/sh\necho 2\n");
}

}  // namespace
