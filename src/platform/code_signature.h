// Code signatures of application bundles: a manifest of every entry, signed with Ed25519.
#pragma once

#include <QByteArray>
#include <QString>

#include "framework/result.h"

namespace platform {

// The manifest's place inside a bundle; it is the one entry the manifest does not cover.
inline constexpr const char* kManifestPath = "Contents/_CodeSignature/manifest";

// Writes the bundle's manifest, signed with the Ed25519 private key given in PEM form.
fw::Result<void> sign_bundle(const QString& bundle, const QByteArray& private_key_pem);

// Checks that the manifest lists exactly the bundle's entries (path, mode, SHA-256 of each
// file, target of each link) and that its signature holds. Gives the signer's public key, the
// bundle's signing identity.
fw::Result<QByteArray> verify_bundle(const QString& bundle);

}  // namespace platform
