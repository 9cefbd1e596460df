// Fuzzes the update manifest reader: any text is read or refused with a reason, and entry lines
// signed here come back exactly, with the signer's key.
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "fuzz_support.h"
#include "platform/code_signature.h"

namespace {

struct SigningKey {
    QByteArray pem;
    QByteArray public_key;
};

// A key made for this run; an update's real key never comes near a test.
SigningKey make_key() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key) fuzz::finding("cannot make a signing key");
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* text = nullptr;
    const long length = BIO_get_mem_data(bio, &text);
    SigningKey out{QByteArray(text, static_cast<qsizetype>(length)), QByteArray(32, '\0')};
    size_t public_length = 32;
    EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(out.public_key.data()),
                                &public_length);
    BIO_free(bio);
    EVP_PKEY_free(key);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const SigningKey key = make_key();
    const QByteArray input = fuzz::bytes(data, size);

    if (auto read = platform::read_manifest(input); !read && read.error().isEmpty())
        fuzz::finding("a refused manifest without a reason");

    auto text = platform::signed_manifest(input, key.pem);
    if (!text) fuzz::finding("signing failed", text.error());
    auto read = platform::read_manifest(text.value());
    if (!read) fuzz::finding("a manifest signed here was refused", read.error());
    if (read.value().entries != input || read.value().public_key != key.public_key)
        fuzz::finding("a signed manifest read back differently");
    return 0;
}
