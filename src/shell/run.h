// Start-up: the bundle-rename migration, then the framework configured and run.
#pragma once

#include <QString>
#include <optional>

#include "framework/context.h"

namespace shell {

[[noreturn]] void run(int argc, char** argv);

fw::AppContext build_app_context(fw::AssetSet assets);

bool is_app_translocated(const QString& path);
// The innermost folder with the extension "app" on the path, starting with the path itself.
std::optional<QString> enclosing_bundle(const QString& executable_path);
// Where the bundle of this executable should move, or nothing when the migration does not
// apply (not the legacy name, translocated, no parent, or something already at the target).
std::optional<QString> legacy_bundle_target(const QString& executable_path);
void rename_legacy_bundle();

}  // namespace shell
