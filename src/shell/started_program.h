// The program this process was started from: what a further instance of the application starts.
#pragma once

#include <QString>
#include <optional>

namespace shell {

// Read once, at start. A package upgrade renames a new executable over the old one while the copy
// runs: the link in /proc then reads "… (deleted)", while this path holds the new program.
struct StartedProgram {
    std::optional<QString> executable;
};

}  // namespace shell
