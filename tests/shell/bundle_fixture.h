// Test bundles and signing keys: a small application bundle laid out as a build makes it, and
// Ed25519 keys generated per test.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include "platform/code_signature.h"

inline QByteArray generate_signing_key() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    BIO* out = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(out, &data);
    QByteArray pem(data, static_cast<int>(size));
    BIO_free(out);
    EVP_PKEY_free(key);
    return pem;
}

inline void write_test_file(const QString& path, const QByteArray& content, mode_t mode) {
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    file.close();
    chmod(QFile::encodeName(path).constData(), mode);
}

inline QByteArray read_test_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A bundle at `path` whose executable holds `version`: a program, a resource, an empty folder
// and a link inside the bundle.
inline void make_test_bundle(const QString& path, const QByteArray& version) {
    write_test_file(path + "/Contents/MacOS/quelvane", "#!/bin/sh\necho " + version + "\n", 0755);
    write_test_file(path + "/Contents/Resources/notes.txt", "notes of " + version, 0640);
    QDir().mkpath(path + "/Contents/Resources/empty");
    chmod(QFile::encodeName(path + "/Contents/Resources/empty").constData(), 0750);
    symlink("MacOS/quelvane", QFile::encodeName(path + "/Contents/current").constData());
}

inline void make_signed_test_bundle(const QString& path, const QByteArray& version,
                                    const QByteArray& key) {
    make_test_bundle(path, version);
    if (auto signed_ = platform::sign_bundle(path, key); !signed_)
        qFatal("%s", qPrintable(signed_.error()));
}
