// Start-up: the bundle-rename migration, then the framework configured and run.
#pragma once

#include <QString>
#include <optional>

namespace shell {

[[noreturn]] void run(int argc, char** argv);

bool is_app_translocated(const QString& path);
// The innermost folder with the extension "app" on the path, starting with the path itself.
std::optional<QString> enclosing_bundle(const QString& executable_path);
void rename_legacy_bundle();

}  // namespace shell
