// Signing and verifying bundles: the manifest of every entry under an Ed25519 signature.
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

constexpr qint64 kMaxManifestSize = 64 << 20;
constexpr mode_t kSharedWrite = S_IWGRP | S_IWOTH;

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

QString differs() {
    return QStringLiteral("the bundle's files differ from its manifest");
}

QString shared_write(const QByteArray& path) {
    return QStringLiteral("%1: the group or other users may change it")
        .arg(QFile::decodeName(path));
}

// SHA-256 of the entry's file, which must still be the plain file of `size` bytes it was.
fw::Result<QByteArray> file_sha256(const TreeEntry& entry, qint64 size) {
    auto opened = open_file(entry);
    if (!opened) return fw::err(opened.error());
    const Fd file{opened.value()};
    struct stat status {};
    if (fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != size)
        return fw::err(differs());
    MdCtx ctx(EVP_MD_CTX_new());
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    qint64 read = 0;
    auto hashed = read_pieces(file.fd, entry.path, [&](const char* data, size_t length) {
        read += static_cast<qint64>(length);
        if (read > size) return fw::Result<void>(fw::err(differs()));
        EVP_DigestUpdate(ctx.get(), data, length);
        return fw::Result<void>();
    });
    if (!hashed) return fw::err(hashed.error());
    if (read != size) return fw::err(differs());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toHex();
}

// The entry as a manifest line has it, without the digest.
fw::Result<ManifestEntry> shape_of(const TreeEntry& e) {
    ManifestEntry entry;
    entry.path = e.relative;
    const mode_t type = e.status.st_mode & S_IFMT;
    if (type == S_IFDIR || type == S_IFREG) {
        entry.type = type == S_IFDIR ? ManifestEntry::Type::Folder : ManifestEntry::Type::File;
        entry.mode = e.status.st_mode & 07777;
        if (type == S_IFREG) entry.size = e.status.st_size;
    } else if (type == S_IFLNK) {
        entry.type = ManifestEntry::Type::Link;
        auto target = read_link(e);
        if (!target) return fw::err(target.error());
        entry.target = target.value();
    } else {
        return fw::err(
            QStringLiteral("%1: not a file, folder or link").arg(QFile::decodeName(e.path)));
    }
    return entry;
}

fw::Result<QByteArray> read_manifest(const QByteArray& root) {
    const QByteArray path = root + '/' + kManifestPath;
    int folder = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    for (const char* part : {"Contents", "_CodeSignature"}) {
        const int next =
            folder < 0 ? -1
                       : ::openat(folder, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder >= 0) ::close(folder);
        folder = next;
    }
    const Fd file{folder < 0 ? -1
                             : ::openat(folder, "manifest", O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    const int error = errno;
    if (folder >= 0) ::close(folder);
    if (file.fd < 0) return fw::err(file_error(path, error));
    struct stat status {};
    if (fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > kMaxManifestSize)
        return fw::err(QStringLiteral("the bundle's manifest is not a plain file"));
    if (status.st_mode & kSharedWrite) return fw::err(shared_write(path));
    QByteArray text;
    auto read = read_pieces(file.fd, path, [&](const char* data, size_t length) {
        if (text.size() + static_cast<qint64>(length) > kMaxManifestSize)
            return fw::Result<void>(fw::err(QStringLiteral("the bundle's manifest is too large")));
        text.append(data, static_cast<qsizetype>(length));
        return fw::Result<void>();
    });
    if (!read) return fw::err(read.error());
    return text;
}

bool signature_holds(const Manifest& m) {
    Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                         reinterpret_cast<const unsigned char*>(m.key.constData()),
                                         static_cast<size_t>(m.key.size())));
    MdCtx ctx(EVP_MD_CTX_new());
    return key && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(),
                            reinterpret_cast<const unsigned char*>(m.signature.constData()),
                            static_cast<size_t>(m.signature.size()),
                            reinterpret_cast<const unsigned char*>(m.signed_text.constData()),
                            static_cast<size_t>(m.signed_text.size())) == 1;
}

QString openssl_failure(const char* what) {
    return QStringLiteral("%1 failed").arg(QLatin1String(what));
}

}  // namespace

fw::Result<void> sign_bundle(const QString& bundle, const QByteArray& private_key_pem,
                             const BundleIdentity& identity) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(private_key_pem.constData(), private_key_pem.size()), BIO_free);
    Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        return fw::err(QStringLiteral("the signing key is not an Ed25519 private key in PEM form"));
    unsigned char public_key[32];
    size_t public_length = sizeof public_key;
    if (EVP_PKEY_get_raw_public_key(key.get(), public_key, &public_length) != 1)
        return fw::err(openssl_failure("reading the public key"));

    const QByteArray root = QFile::encodeName(bundle);
    auto top = folder_status(root);
    if (!top) return fw::err(top.error());
    if (top.value().st_mode & kSharedWrite) return fw::err(shared_write(root));
    const QByteArray folder = root + "/Contents/_CodeSignature";
    for (const QByteArray& dir : {root + "/Contents", folder}) {
        if (::mkdir(dir.constData(), 0755) != 0 && errno != EEXIST)
            return fw::err(file_error(dir, errno));
    }
    ::unlink((root + '/' + kManifestPath).constData());

    std::vector<ManifestEntry> entries;
    auto described = walk_tree(root, [&](const TreeEntry& e) -> fw::Result<void> {
        if (e.relative == kManifestPath) return {};
        auto entry = shape_of(e);
        if (!entry) return fw::err(entry.error());
        if (entry.value().type != ManifestEntry::Type::Link && (entry.value().mode & kSharedWrite))
            return fw::err(shared_write(e.path));
        if (entry.value().type == ManifestEntry::Type::File) {
            auto digest = file_sha256(e, entry.value().size);
            if (!digest) return fw::err(digest.error());
            entry.value().digest = digest.value();
        }
        entries.push_back(std::move(entry).value());
        return {};
    });
    if (!described) return described;

    const QByteArray head =
        manifest_head(identity, top.value().st_mode & 07777,
                      QByteArray(reinterpret_cast<const char*>(public_key), 32));
    const QByteArray lines = manifest_lines(entries);
    const QByteArray message = head + lines;
    MdCtx ctx(EVP_MD_CTX_new());
    unsigned char signature[64];
    size_t signature_length = sizeof signature;
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature, &signature_length,
                       reinterpret_cast<const unsigned char*>(message.constData()),
                       message.size()) != 1)
        return fw::err(openssl_failure("signing"));
    const QByteArray text = manifest_text(
        head, QByteArray(reinterpret_cast<const char*>(signature), int(signature_length)), lines);
    // Whatever the identity says, it has to read back as written.
    if (auto parsed = parse_manifest(text); !parsed || !(parsed.value().identity == identity))
        return fw::err(
            QStringLiteral("the identifier or version cannot be signed: %1")
                .arg(parsed ? QStringLiteral("it reads back differently") : parsed.error()));

    QFile manifest(QFile::decodeName(root + '/' + kManifestPath));
    if (!manifest.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fw::err(QStringLiteral("%1: %2").arg(manifest.fileName(), manifest.errorString()));
    manifest.write(text);
    if (!manifest.flush())
        return fw::err(QStringLiteral("%1: %2").arg(manifest.fileName(), manifest.errorString()));
    manifest.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                            QFile::ReadOther);
    return {};
}

fw::Result<BundleSignature> verify_bundle(const QString& bundle) {
    const QByteArray root = QFile::encodeName(bundle);
    auto top = folder_status(root);
    if (!top) return fw::err(top.error());
    auto text = read_manifest(root);
    if (!text) return fw::err(text.error());
    auto parsed = parse_manifest(text.value());
    if (!parsed) return fw::err(parsed.error());
    const Manifest& m = parsed.value();
    if (!signature_holds(m)) return fw::err(QStringLiteral("the bundle's signature does not hold"));
    if ((top.value().st_mode & 07777) != m.folder_mode) return fw::err(differs());
    if (m.folder_mode & kSharedWrite) return fw::err(shared_write(root));

    // Every entry is held against its line before any file is read, so nothing unlisted, and
    // nothing larger than listed, is ever hashed.
    size_t next = 0;
    auto walked = walk_tree(root, [&](const TreeEntry& e) -> fw::Result<void> {
        if (e.relative == kManifestPath) return {};
        if (next == m.entries.size()) return fw::err(differs());
        const ManifestEntry& listed = m.entries[next++];
        auto entry = shape_of(e);
        if (!entry) return fw::err(entry.error());
        ManifestEntry shape = listed;
        shape.digest.clear();
        if (!(entry.value() == shape)) return fw::err(differs());
        if (listed.type != ManifestEntry::Type::Link && (listed.mode & kSharedWrite))
            return fw::err(shared_write(e.path));
        if (listed.type != ManifestEntry::Type::File) return {};
        auto digest = file_sha256(e, listed.size);
        if (!digest) return fw::err(digest.error());
        if (digest.value() != listed.digest) return fw::err(differs());
        return {};
    });
    if (!walked) return fw::err(walked.error());
    if (next != m.entries.size()) return fw::err(differs());
    return BundleSignature{m.key, m.identity};
}

}  // namespace platform
