// Process services: the running executable's path, and starting programs without waiting.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// The path of the running executable as the loader reports it.
std::optional<QString> executable_path();

// Starts a program detached, inheriting the standard streams; no lock or other descriptor of
// ours survives into it (every lock file is opened close-on-exec). A program named without a
// "/" is looked up on PATH. True when it started; otherwise errno tells why.
bool spawn_detached(const QString& program, const QStringList& args);

// The executable inside an application bundle, relative to the bundle folder.
inline constexpr const char* kBundleExecutable = "Contents/MacOS/quelvane";

// Starts another copy of an application bundle (the folder ending in ".app"): on Linux the
// executable inside it, detached. True when it started; otherwise errno tells why.
bool launch_bundle(const QString& bundle_path);

}  // namespace platform
