// Installing an update image: bundle lookup, write probe, unpacking, signing identity and
// version, the copy beside the old bundle and the swap by rename, then the start of the new copy.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "platform/bundle_files.h"
#include "platform/code_signature.h"
#include "platform/disk_image.h"
#include "platform/process.h"
#include "shell/os_error.h"
#include "shell/run.h"
#include "shell/updater.h"

namespace shell {
namespace {

const char kNoBundle[] = "Running outside an .app bundle — install the update manually.";
const char kTranslocated[] =
    "Quelvane is running from a temporary read-only copy (macOS App Translocation). "
    "Quit Quelvane, move it to your Applications folder, open it from there once, "
    "then try updating again.";
const char kReadOnly[] =
    "Quelvane can't write to where it's installed (%1) — the location is read-only, "
    "or updating it needs an administrator. Move Quelvane to your Applications folder "
    "and open it from there, or download the update from the website.";
const char kNoApp[] = "The update image contained no app.";
const char kOtherSigner[] =
    "This update isn't signed by the same developer as your installed Quelvane, "
    "so it was not installed. Download the update from the website instead.";
const char kOtherApp[] =
    "This update is for a different application, so it was not installed. Download the update "
    "from the website instead.";
const char kNotNewer[] =
    "This update (version %1) is not newer than your installed Quelvane (version %2), so it was "
    "not installed. Download the latest version from the website instead.";

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

bool exists(const QString& path) {
    struct stat status {};
    return lstat(native(path).constData(), &status) == 0;
}

// The folder an absolute path lies in ("/" for an entry of the root).
QString parent_of(const QString& path) {
    const auto slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString child_of(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// The first entry of the folder, in listing order, whose extension is "app".
std::optional<QString> find_app_in_dir(const QString& folder) {
    DIR* dir = opendir(native(folder).constData());
    if (!dir) return std::nullopt;
    std::optional<QString> found;
    while (const dirent* entry = readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (has_extension(name, QStringLiteral("app"))) {
            found = child_of(folder, name);
            break;
        }
    }
    closedir(dir);
    return found;
}

// False only when the folder refuses new files for lack of permission or a read-only file
// system; other probe failures are left for the copy to report.
bool writable(const QString& folder) {
    const QString probe =
        child_of(folder, QStringLiteral(".quelvane-update-probe-%1").arg(getpid()));
    const int fd = ::open(native(probe).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno != EPERM && errno != EACCES && errno != EROFS;
    ::close(fd);
    ::unlink(native(probe).constData());
    return true;
}

fw::Result<void> rename_entry(const QString& from, const QString& to) {
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        return fw::err(os_error_text(errno));
    return {};
}

// Puts the verified application in place of the bundle, under the bundle's own name. The copy
// is made beside it first and swapped in by renames, so a failure at any point leaves the
// installed application where it was.
fw::Result<void> replace_bundle(const QString& app, const QString& bundle, const QString& parent,
                                const UpdateSystem& system) {
    auto staging = make_private_folder(parent, QStringLiteral(".quelvane-update-"));
    if (!staging) return fw::err(staging.error());
    struct Cleanup {
        QString folder;
        ~Cleanup() { (void)platform::remove_tree(folder); }
    } cleanup{staging.value()};
    const QString fresh = staging.value() + QStringLiteral("/new");
    const QString old_bundle = staging.value() + QStringLiteral("/old");

    if (auto copied = system.copy_bundle(app, fresh); !copied)
        return fw::err(QStringLiteral("Couldn't write the update to %1 — %2")
                           .arg(bundle, copied.error().trimmed()));
    const bool move_bundle = exists(bundle);
    if (move_bundle) {
        if (auto moved = rename_entry(bundle, old_bundle); !moved) return moved;
    }
    if (auto placed = rename_entry(fresh, bundle); !placed) {
        if (move_bundle) (void)rename_entry(old_bundle, bundle);
        return placed;
    }
    platform::clear_quarantine(bundle);
    return {};
}

// The signing identity, the application and the version: the offered bundle must be signed by
// the running bundle's key, for this application, and newer than the version the installed
// bundle is signed as (its executable may say otherwise: one build is signed as any release).
fw::Result<void> check_offered(const QString& app, const QString& bundle,
                               const UpdateSystem& system) {
    const auto offered = platform::verify_bundle(app);
    const auto installed = platform::verify_bundle(bundle);
    if (!offered || !installed || offered.value().key != installed.value().key)
        return fw::err(QString::fromUtf8(kOtherSigner));
    const auto& identity = offered.value().identity;
    if (identity.identifier != system.identifier) return fw::err(QString::fromUtf8(kOtherApp));
    const QString& current = installed.value().identity.version;
    const auto order = platform::compare_versions(identity.version, current);
    if (!order || *order <= 0)
        return fw::err(QString::fromUtf8(kNotNewer).arg(identity.version, current));
    return {};
}

}  // namespace

fw::Result<void> install_update_from_dmg(const QString& image, const UpdateSystem& system) {
    errno = 0;
    const auto executable = system.executable_path();
    if (!executable) return fw::err(os_error_text(errno ? errno : ENOENT));
    const auto bundle = enclosing_bundle(QFileInfo(*executable).absoluteFilePath());
    if (!bundle) return fw::err(QString::fromUtf8(kNoBundle));
    if (is_app_translocated(*bundle)) return fw::err(QString::fromUtf8(kTranslocated));
    const QString parent = parent_of(*bundle);
    if (!writable(parent)) return fw::err(QString::fromUtf8(kReadOnly).arg(parent));

    auto mount = make_private_folder(system.temp_folder, QStringLiteral("quelvane-mount-"));
    if (!mount)
        return fw::err(QStringLiteral("Couldn't open the update image: %1").arg(mount.error()));
    struct Unmount {
        QString folder;
        ~Unmount() { (void)platform::remove_tree(folder); }
    } unmount{mount.value()};
    if (auto unpacked = platform::unpack_image(image, mount.value()); !unpacked)
        return fw::err(
            QStringLiteral("Couldn't open the update image: %1").arg(unpacked.error().trimmed()));

    const auto app = find_app_in_dir(mount.value());
    if (!app) return fw::err(QString::fromUtf8(kNoApp));
    if (auto checked = check_offered(*app, *bundle, system); !checked) return checked;
    if (auto replaced = replace_bundle(*app, *bundle, parent, system); !replaced) return replaced;

    // The slot goes just before the start, so that the new copy takes the same slot and store.
    system.release_instance_slot();
    if (!system.launch(*bundle)) return fw::err(os_error_text(errno));
    return {};
}

}  // namespace shell
