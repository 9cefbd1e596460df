// Code signatures of application bundles: a manifest of every entry, signed with Ed25519.
#pragma once

#include <QByteArray>
#include <QString>

#include "framework/result.h"

namespace platform {

// The manifest's place inside a bundle; it is the one entry the manifest does not cover.
inline constexpr const char* kManifestPath = "Contents/_CodeSignature/manifest";

// A manifest's text for these entry lines, signed with the Ed25519 private key in PEM form.
fw::Result<QByteArray> signed_manifest(const QByteArray& entries,
                                       const QByteArray& private_key_pem);

// What a manifest's text holds once its signature holds: the signer's public key and the entry
// lines it covers.
struct SignedEntries {
    QByteArray public_key;
    QByteArray entries;
};
fw::Result<SignedEntries> read_manifest(const QByteArray& text);

// Writes the bundle's manifest, signed with the Ed25519 private key given in PEM form.
fw::Result<void> sign_bundle(const QString& bundle, const QByteArray& private_key_pem);

// Checks that the manifest lists exactly the bundle's entries (path, mode, SHA-256 of each
// file, target of each link) and that its signature holds. Gives the signer's public key, the
// bundle's signing identity.
fw::Result<QByteArray> verify_bundle(const QString& bundle);

}  // namespace platform
