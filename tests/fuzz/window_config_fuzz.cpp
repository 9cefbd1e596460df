// Fuzzes window options from a page: any object gives a configuration or an error text, and none
// of the keys only the shell may set ever comes through.
#include <QJsonDocument>
#include <QJsonObject>

#include "framework/window_config.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QJsonDocument document = QJsonDocument::fromJson(fuzz::bytes(data, size));
    if (!document.isObject()) return 0;
    const auto config = fw::WindowConfig::from_page_json(document.object());
    if (!config) {
        if (config.error().isEmpty()) fuzz::finding("a refused configuration without a message");
        return 0;
    }
    const fw::WindowConfig& c = config.value();
    if (!c.user_agent.isEmpty() || !c.proxy_url.isEmpty() || !c.data_directory.isEmpty() ||
        !c.additional_browser_args.isEmpty() || c.devtools || c.data_store_identifier)
        fuzz::finding("a page set a key only the shell may set");
    if (c.label.isEmpty()) fuzz::finding("a window without a label");
    return 0;
}
