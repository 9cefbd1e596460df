// The labels of the windows that the user pinned on top.
#pragma once

#include <QSet>
#include <QString>
#include <mutex>

namespace shell {

struct PinnedWindows {
    std::mutex mu;
    QSet<QString> labels;  // guarded by mu
};

}  // namespace shell
