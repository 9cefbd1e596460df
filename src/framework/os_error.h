// The text of an operating-system error as commands report it: "{description} (os error {n})".
#pragma once

#include <QString>
#include <system_error>

namespace fw {

inline QString os_error_text(int error) {
    return QStringLiteral("%1 (os error %2)")
        .arg(QString::fromStdString(std::generic_category().message(error)))
        .arg(error);
}

}  // namespace fw
