// Fuzzes the update manifest reader: any text is read or refused with a reason, and a manifest
// it reads is exactly the text the signing side would write for what was read.
#include "fuzz_support.h"
#include "platform/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    auto read = platform::parse_manifest(input);
    if (!read) {
        if (read.error().isEmpty()) fuzz::finding("a refused manifest without a reason");
        return 0;
    }
    const platform::Manifest& m = read.value();
    const QByteArray head = platform::manifest_head(m.identity, m.folder_mode, m.key);
    const QByteArray lines = platform::manifest_lines(m.entries);
    if (platform::manifest_text(head, m.signature, lines) != input)
        fuzz::finding("an accepted manifest is not what signing writes for it");
    if (m.signed_text != head + lines) fuzz::finding("the signed text is not head and entries");
    return 0;
}
