// Process services: the running executable's path, and starting programs without waiting.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// The path of the running executable as the loader reports it.
std::optional<QString> executable_path();

// Starts a program detached, inheriting the standard streams; no lock or other descriptor of
// ours survives into it (every lock file is opened close-on-exec). True when it started.
bool spawn_detached(const QString& program, const QStringList& args);

// Starts another copy of an application bundle (the folder ending in ".app"): on Linux the
// executable inside it, detached. True when it started.
bool launch_bundle(const QString& bundle_path);

}  // namespace platform
