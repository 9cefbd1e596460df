// quelvane-update-image: signs a built application bundle and packs it as an update image.
//
//   quelvane-update-image sign  --key KEY.pem --version VERSION BUNDLE.app
//   quelvane-update-image image --key KEY.pem --version VERSION BUNDLE.app OUT.dmg
//
// KEY.pem is an Ed25519 private key (openssl genpkey -algorithm ed25519 -out KEY.pem); VERSION
// is the bundle's version, dotted numbers ("4.8.0"). "sign" writes the bundle's manifest, which
// names this application and that version; "image" does the same and then writes the image, a
// tar archive holding the bundle under its own name. An update installs only over a bundle
// signed with the same key, and only when its version is newer than the running one.
#include <QFile>
#include <QStringList>
#include <cstdio>

#include "platform/code_signature.h"
#include "platform/disk_image.h"

#ifndef QV_APP_IDENTIFIER
#error "QV_APP_IDENTIFIER is set by the build"
#endif

namespace {

int usage() {
    std::fputs(
        "usage: quelvane-update-image sign --key KEY.pem --version VERSION BUNDLE.app\n"
        "       quelvane-update-image image --key KEY.pem --version VERSION BUNDLE.app OUT.dmg\n",
        stderr);
    return 2;
}

int fail(const QString& text) {
    std::fprintf(stderr, "quelvane-update-image: %s\n", text.toLocal8Bit().constData());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    const bool image = args.value(0) == QLatin1String("image");
    if ((!image && args.value(0) != QLatin1String("sign")) ||
        args.value(1) != QLatin1String("--key") || args.value(3) != QLatin1String("--version") ||
        args.size() != (image ? 7 : 6))
        return usage();
    const platform::BundleIdentity identity{QStringLiteral(QV_APP_IDENTIFIER), args[4]};
    if (!platform::compare_versions(identity.version, identity.version))
        return fail(QStringLiteral("%1: a version is dotted numbers, such as 4.8.0").arg(args[4]));

    QFile key(args[2]);
    if (!key.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(key.fileName(), key.errorString()));
    if (auto signed_ = platform::sign_bundle(args[5], key.readAll(), identity); !signed_)
        return fail(signed_.error());
    if (image) {
        if (auto written = platform::write_image(args[5], args[6]); !written)
            return fail(written.error());
    }
    return 0;
}
