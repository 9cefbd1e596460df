// Installing an update image over a signed bundle in a temporary folder.
#include <gtest/gtest.h>

#include "qt_print.h"
#include "update_rig.h"

namespace {

const QString kOtherSigner = QString::fromUtf8(
    "This update isn't signed by the same developer as your installed Quelvane, so it was not "
    "installed. "
    "Download the update from the website instead.");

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

TEST(InstallUpdate, AnAppUnderAnotherNameReplacesTheBundleBesideIt) {
    UpdateRig rig;
    make_test_bundle(rig.apps + "/Quelvane Beta.app",
                     "old beta");  // something already at the target
    const auto r =
        shell::install_update_from_dmg(rig.image("Quelvane Beta.app", "2", rig.key), rig.system());
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_EQ(rig.entries(rig.apps), QStringList{"Quelvane Beta.app"});
    EXPECT_EQ(read_test_file(rig.apps + "/Quelvane Beta.app/Contents/MacOS/quelvane"),
              "#!/bin/sh\necho 2\n");
    EXPECT_EQ(rig.events, (QStringList{"release", "launch " + rig.apps + "/Quelvane Beta.app"}));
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
