// Code signatures of application bundles: a manifest of every entry, signed with Ed25519.
#pragma once

#include <QByteArray>
#include <QString>

#include "framework/result.h"
#include "platform/manifest.h"

namespace platform {

// Writes the bundle's manifest, signed with the Ed25519 private key given in PEM form. Refuses
// a bundle in which anything may be changed by the group or other users.
fw::Result<void> sign_bundle(const QString& bundle, const QByteArray& private_key_pem,
                             const BundleIdentity& identity);

struct BundleSignature {
    QByteArray key;  // the signer's public key: the bundle's signing identity
    BundleIdentity identity;
};

// Checks that the signature holds, that the bundle folder is a real folder with the signed
// mode, that nothing in it is writable by the group or others, and that its entries are
// exactly the manifest's: paths, types, modes, sizes and link targets first, then each file's
// SHA-256.
fw::Result<BundleSignature> verify_bundle(const QString& bundle);

}  // namespace platform
