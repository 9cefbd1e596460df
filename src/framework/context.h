// The application context: identity, declared windows, capability table and assets, as the
// build generated them from config/ and the web client's dist folder.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

#include "framework/assets.h"
#include "framework/capabilities.h"
#include "framework/page_policy.h"
#include "framework/window_config.h"

namespace fw {

struct AppIdentity {
    QString product_name;
    QString identifier;
    QString version;
    int version_major = 0, version_minor = 0, version_patch = 0;
    QString package_name, package_description, package_short_name;
};

struct AppContext {
    AppIdentity identity;
    std::vector<WindowConfig> windows;
    CapabilityTable capabilities;
    AssetSet assets;
    QImage default_window_icon;  // 32 x 32 RGBA
    // The application's own page origin, under which the capability table applies.
    QString app_scheme = QStringLiteral("app");
    QString app_host = QStringLiteral("localhost");
    // The content-security policy of each page served on the application scheme.
    std::vector<PagePolicy> page_policies;

    const WindowConfig* window(const QString& label) const {
        for (const auto& w : windows)
            if (w.label == label) return &w;
        return nullptr;
    }
};

// Building the context failed on its thread: writes why to standard error and ends the process
// with status 101.
[[noreturn]] void context_creation_failed(const QString& why);
// A window entry of the generated context, given as JSON text; one that cannot be read ends the
// process as above.
WindowConfig context_window(const char* json);

}  // namespace fw

// Generated at build time (tools/gen-context.mjs) into the qv_context library.
namespace qv_generated {
fw::AssetSet asset_set();                  // the 59 keys and the script hashes
fw::AppContext app_context(fw::AssetSet);  // configuration of config/ around the given assets
}  // namespace qv_generated
