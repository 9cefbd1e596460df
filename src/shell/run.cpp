#include "shell/run.h"

#include <cstdlib>

namespace shell {

bool is_app_translocated(const QString& path) { return path.contains(QStringLiteral("/AppTranslocation/")); }

std::optional<QString> enclosing_bundle(const QString&) { return std::nullopt; }

void rename_legacy_bundle() {}

void run(int, char**) { std::exit(1); }

}  // namespace shell
