// Bundle manifests: one line per entry, in walk order, under an Ed25519 signature.
#include "platform/code_signature.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <QFile>
#include <memory>

#include "platform/file_tree.h"

namespace platform {
namespace {

// Signed text: this line, then the entry lines. The file adds the key and the signature.
constexpr char kHeader[] = "quelvane-code-signature 1\n";
constexpr qint64 kMaxManifestSize = 64 << 20;

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

QByteArray encoded(const QByteArray& raw) {
    return raw.toPercentEncoding("/+@,=:");
}

fw::Result<QByteArray> file_sha256(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fw::err(file_error(path, errno));
    MdCtx ctx(EVP_MD_CTX_new());
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    char buffer[1 << 16];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return fw::err(file_error(path, error));
        }
        EVP_DigestUpdate(ctx.get(), buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toHex();
}

// The entry lines of the bundle as it is on disk.
fw::Result<QByteArray> describe(const QByteArray& root) {
    QByteArray lines;
    auto described = walk_tree(
        root, [&](const QByteArray& relative, const struct stat& status) -> fw::Result<void> {
            if (relative == kManifestPath) return {};
            const QByteArray mode =
                QByteArray::number(status.st_mode & 07777, 8).rightJustified(4, '0');
            const QByteArray path = root + '/' + relative;
            if (S_ISDIR(status.st_mode)) {
                lines += "d " + mode + ' ' + encoded(relative) + '\n';
            } else if (S_ISREG(status.st_mode)) {
                auto digest = file_sha256(path);
                if (!digest) return fw::err(digest.error());
                lines += "f " + mode + ' ' + digest.value() + ' ' + encoded(relative) + '\n';
            } else if (S_ISLNK(status.st_mode)) {
                auto target = read_link(path);
                if (!target) return fw::err(target.error());
                lines += "l " + encoded(target.value()) + ' ' + encoded(relative) + '\n';
            } else {
                return fw::err(
                    QStringLiteral("%1: not a file, folder or link").arg(QFile::decodeName(path)));
            }
            return {};
        });
    if (!described) return fw::err(described.error());
    return lines;
}

QString openssl_failure(const char* what) {
    return QStringLiteral("%1 failed").arg(QLatin1String(what));
}

fw::Result<Pkey> signing_key(const QByteArray& private_key_pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(private_key_pem.constData(), private_key_pem.size()), BIO_free);
    Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        return fw::err(QStringLiteral("the signing key is not an Ed25519 private key in PEM form"));
    return key;
}

}  // namespace

fw::Result<QByteArray> signed_manifest(const QByteArray& entries,
                                       const QByteArray& private_key_pem) {
    auto key = signing_key(private_key_pem);
    if (!key) return fw::err(key.error());
    unsigned char public_key[32];
    size_t public_length = sizeof public_key;
    if (EVP_PKEY_get_raw_public_key(key.value().get(), public_key, &public_length) != 1)
        return fw::err(openssl_failure("reading the public key"));

    const QByteArray message = kHeader + entries;
    MdCtx ctx(EVP_MD_CTX_new());
    unsigned char signature[64];
    size_t signature_length = sizeof signature;
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.value().get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature, &signature_length,
                       reinterpret_cast<const unsigned char*>(message.constData()),
                       message.size()) != 1)
        return fw::err(openssl_failure("signing"));
    const QByteArray key_line =
        "key " + QByteArray(reinterpret_cast<const char*>(public_key), 32).toBase64() + '\n';
    const QByteArray signature_line =
        "signature " +
        QByteArray(reinterpret_cast<const char*>(signature), int(signature_length)).toBase64() +
        '\n';
    return kHeader + key_line + signature_line + entries;
}

fw::Result<SignedEntries> read_manifest(const QByteArray& text) {
    const QByteArray header(kHeader);
    if (!text.startsWith(header))
        return fw::err(QStringLiteral("the bundle's manifest is not readable"));
    const qsizetype key_end = text.indexOf('\n', header.size());
    const qsizetype signature_end = key_end < 0 ? -1 : text.indexOf('\n', key_end + 1);
    if (signature_end < 0) return fw::err(QStringLiteral("the bundle's manifest is not readable"));
    const QByteArray key_line = text.mid(header.size(), key_end - header.size());
    const QByteArray signature_line = text.mid(key_end + 1, signature_end - key_end - 1);
    if (!key_line.startsWith("key ") || !signature_line.startsWith("signature "))
        return fw::err(QStringLiteral("the bundle's manifest is not readable"));
    const QByteArray public_key = QByteArray::fromBase64(key_line.mid(4));
    const QByteArray signature = QByteArray::fromBase64(signature_line.mid(10));
    const QByteArray listed = text.mid(signature_end + 1);

    Pkey key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(public_key.constData()),
        static_cast<size_t>(public_key.size())));
    if (!key || signature.size() != 64)
        return fw::err(QStringLiteral("the bundle's manifest is not readable"));
    const QByteArray message = header + listed;
    MdCtx ctx(EVP_MD_CTX_new());
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                         64, reinterpret_cast<const unsigned char*>(message.constData()),
                         message.size()) != 1)
        return fw::err(QStringLiteral("the bundle's signature does not hold"));
    return SignedEntries{public_key, listed};
}

fw::Result<void> sign_bundle(const QString& bundle, const QByteArray& private_key_pem) {
    if (auto key = signing_key(private_key_pem); !key) return fw::err(key.error());
    const QByteArray root = QFile::encodeName(bundle);
    const QByteArray folder = root + "/Contents/_CodeSignature";
    for (const QByteArray& dir : {root + "/Contents", folder}) {
        if (::mkdir(dir.constData(), 0755) != 0 && errno != EEXIST)
            return fw::err(file_error(dir, errno));
    }
    ::unlink((root + '/' + kManifestPath).constData());
    auto lines = describe(root);
    if (!lines) return fw::err(lines.error());
    auto text = signed_manifest(lines.value(), private_key_pem);
    if (!text) return fw::err(text.error());

    QFile manifest(QFile::decodeName(root + '/' + kManifestPath));
    if (!manifest.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fw::err(QStringLiteral("%1: %2").arg(manifest.fileName(), manifest.errorString()));
    manifest.write(text.value());
    if (!manifest.flush())
        return fw::err(QStringLiteral("%1: %2").arg(manifest.fileName(), manifest.errorString()));
    manifest.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                            QFile::ReadOther);
    return {};
}

fw::Result<QByteArray> verify_bundle(const QString& bundle) {
    const QByteArray root = QFile::encodeName(bundle);
    const QByteArray manifest_path = root + '/' + kManifestPath;
    struct stat status {};
    if (lstat(manifest_path.constData(), &status) != 0)
        return fw::err(file_error(manifest_path, errno));
    if (!S_ISREG(status.st_mode) || status.st_size > kMaxManifestSize)
        return fw::err(QStringLiteral("the bundle's manifest is not a plain file"));
    QFile file(QFile::decodeName(manifest_path));
    if (!file.open(QIODevice::ReadOnly))
        return fw::err(QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
    auto manifest = read_manifest(file.readAll());
    if (!manifest) return fw::err(manifest.error());

    auto actual = describe(root);
    if (!actual) return fw::err(actual.error());
    if (actual.value() != manifest.value().entries)
        return fw::err(QStringLiteral("the bundle's files differ from its manifest"));
    return manifest.value().public_key;
}

}  // namespace platform
