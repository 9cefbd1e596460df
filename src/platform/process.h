// Process services: the running executable's path, and starting programs without waiting.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// The path of the running executable as the loader reports it.
std::optional<QString> executable_path();

// Starts a program detached, inheriting the standard streams and our environment with `env`
// ("NAME=value" entries) set on top; no lock or other descriptor of ours survives into it (every
// lock file is opened close-on-exec). A program named without a "/" is looked up on PATH. True
// when it started; otherwise errno tells why.
bool spawn_detached(const QString& program, const QStringList& args, const QStringList& env = {});

// The mark of a copy started on purpose as a further instance: a start that carries it is never
// handed to a copy that already runs.
inline constexpr const char* kNewInstanceVariable = "QUELVANE_NEW_INSTANCE";

// Starts the application's executable once more, detached, as a further instance (marked as
// above). True when it started; otherwise errno tells why.
bool launch_new_instance_of(const QString& executable);

// Whether this process was started as a further instance. The mark is taken off the
// environment, so that what this process starts in turn does not carry it.
bool take_new_instance_mark();

// The executable inside an application bundle, relative to the bundle folder.
inline constexpr const char* kBundleExecutable = "Contents/MacOS/quelvane";

// Starts another copy of an application bundle (the folder ending in ".app"): on Linux the
// executable inside it, detached, as a further instance. True when it started; otherwise errno
// tells why.
bool launch_bundle(const QString& bundle_path);

}  // namespace platform
