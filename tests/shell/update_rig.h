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

    UpdateRig() {
        QDir().mkpath(apps);
        QDir().mkpath(temp);
        make_signed_test_bundle(installed, "1", key);
    }

    shell::UpdateSystem system() {
        return {[this]() -> std::optional<QString> { return executable; }, temp,
                [this](const QString& from, const QString& to) { return copy(from, to); },
                [this](const QString& bundle) {
                    events << "launch " + bundle;
                    errno = launch_error;
                    return launch_error == 0;
                },
                [this] { events << "release"; }};
    }

    // An image holding a bundle `name` with `version`, signed with `signer` (unsigned when empty).
    QString image(const QString& name, const QByteArray& version, const QByteArray& signer) {
        const QString folder = root.filePath("build-" + version + "-" + name);
        QDir().mkpath(folder);
        if (signer.isEmpty())
            make_test_bundle(folder + "/" + name, version);
        else
            make_signed_test_bundle(folder + "/" + name, version, signer);
        const QString out = folder + ".dmg";
        if (auto written = platform::write_image(folder + "/" + name, out); !written)
            qFatal("%s", qPrintable(written.error()));
        return out;
    }

    QByteArray installed_version() const {
        return read_test_file(installed + "/Contents/MacOS/quelvane");
    }
    QStringList entries(const QString& folder) const {
        return QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
};
