// A signed installation in a temporary folder, with the update system pointed at it: what
// the updater tests install over and observe.
#pragma once

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include "bundle_fixture.h"
#include "platform/bundle_files.h"
#include "platform/disk_image.h"
#include "shell/updater.h"

struct UpdateRig {
    QTemporaryDir root;
    QByteArray key = generate_signing_key();
    QString apps = root.filePath("Applications");
    QString installed = apps + "/Quelvane.app";
    QString temp = root.filePath("tmp");
    QString executable = installed + "/Contents/MacOS/quelvane";
    std::function<fw::Result<void>(const QString&, const QString&)> copy = platform::copy_bundle;
    int launch_error = 0;  // non-zero: starting the new copy fails with this errno
    QStringList events;    // "release", "launch <bundle>", in order

    shell::TransferLimits limits = shell::kUpdateLimits;
    QString installed_signed_version = "4.7.1";

    UpdateRig() {
        QDir().mkpath(apps);
        QDir().mkpath(temp);
        make_signed_test_bundle(installed, "1", key, installed_signed_version);
    }

    shell::UpdateSystem system() {
        return {[this]() -> std::optional<QString> { return executable; },
                temp,
                [this](const QString& from, const QString& to) { return copy(from, to); },
                [this](const QString& bundle) {
                    events << "launch " + bundle;
                    errno = launch_error;
                    return launch_error == 0;
                },
                [this] { events << "release"; },
                kTestIdentifier,
                limits};
    }

    // A folder of its own for building the bundle `name` of an image.
    QString build_folder(const QString& tag) {
        const QString folder = root.filePath("build-" + tag);
        QDir().mkpath(folder);
        return folder;
    }
    // The image of a bundle folder.
    QString image_of(const QString& bundle) {
        const QString out = bundle + ".dmg";
        if (auto written = platform::write_image(bundle, out); !written)
            qFatal("%s", qPrintable(written.error()));
        return out;
    }
    // An image holding a bundle `name` whose executable holds `marker`, signed as `version`
    // with `signer` (unsigned when empty).
    QString image(const QString& name, const QByteArray& marker, const QByteArray& signer,
                  const QString& version = "4.8.0") {
        const QString bundle = build_folder(marker + "-" + name + "-" + version) + "/" + name;
        if (signer.isEmpty())
            make_test_bundle(bundle, marker);
        else
            make_signed_test_bundle(bundle, marker, signer, version);
        return image_of(bundle);
    }

    QByteArray installed_version() const {
        return read_test_file(installed + "/Contents/MacOS/quelvane");
    }
    QStringList entries(const QString& folder) const {
        return QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
};
