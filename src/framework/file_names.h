// Saving files under names of our choosing: the safe-name rule and exclusive creation that never
// writes over an existing entry.
#pragma once

#include <QByteArray>
#include <QString>

#include "framework/result.h"

namespace fw {

// `name` cut down to letters, digits, blanks, "-", "." and "_", trimmed, without dots at either
// end; empty when nothing is left.
QString safe_base_name(const QString& name);

// The name to save a file under: the safe base name of `base`, `fallback` when nothing is left,
// ending in `extension` unless it is empty (one already there, in any case, is kept; "jpeg" counts
// as "jpg"). What the file manager opens a file with follows its name: "x.desktop" must never land
// as a launcher.
QString safe_file_name(const QString& base, const QString& fallback, const QString& extension);

// Creates a new file named `name` in `folder`, or "stem (n).ext" for the first n that is free,
// and writes `data` to it. A name longer than a file name may be (255 bytes) is saved with its
// stem shortened, never inside a character, so that it fits with its counter and extension. An
// existing entry of any kind, a dangling link included, is never opened, so concurrent saves never
// share a file. A file that cannot be written whole is removed again. Gives the path.
Result<QString> write_new_file(const QString& folder, const QString& name, const QByteArray& data);

}  // namespace fw
