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
#include <chrono>
#include <thread>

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

// The file's content once its writer has renamed it into place, or empty at the deadline.
inline QByteArray wait_for_test_file(const QString& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!QFile::exists(path) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return QFile::exists(path) ? read_test_file(path) : QByteArray();
}

inline void set_mode(const QString& path, mode_t mode) {
    chmod(QFile::encodeName(path).constData(), mode);
}

// A bundle at `path` whose executable holds `marker`: a program, a resource, an empty folder
// and a link inside the bundle. Folder modes are set, whatever the umask.
inline void make_test_bundle(const QString& path, const QByteArray& marker) {
    write_test_file(path + "/Contents/MacOS/quelvane", "#!/bin/sh\necho " + marker + "\n", 0755);
    write_test_file(path + "/Contents/Resources/notes.txt", "notes of " + marker, 0640);
    QDir().mkpath(path + "/Contents/Resources/empty");
    for (const char* folder : {"", "/Contents", "/Contents/MacOS", "/Contents/Resources"})
        set_mode(path + folder, 0755);
    set_mode(path + "/Contents/Resources/empty", 0750);
    symlink("MacOS/quelvane", QFile::encodeName(path + "/Contents/current").constData());
}

inline const QString kTestIdentifier = QStringLiteral("com.quelvane.native");

inline void sign_test_bundle(const QString& path, const QByteArray& key,
                             const QString& version = QStringLiteral("4.8.0"),
                             const QString& identifier = kTestIdentifier) {
    if (auto signed_ = platform::sign_bundle(path, key, {identifier, version}); !signed_)
        qFatal("%s", qPrintable(signed_.error()));
}

inline void make_signed_test_bundle(const QString& path, const QByteArray& marker,
                                    const QByteArray& key,
                                    const QString& version = QStringLiteral("4.8.0")) {
    make_test_bundle(path, marker);
    sign_test_bundle(path, key, version);
}
