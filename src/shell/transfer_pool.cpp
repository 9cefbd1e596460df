// The transfer threads: a pool of their own that is never torn down.
#include "shell/transfer_pool.h"

#include <QThreadPool>

namespace shell {

void run_transfer(std::function<void()> task) {
    // Never destroyed: a pool waits for its tasks as it goes, and the process has to be able to
    // end in the middle of a transfer.
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(kTransferThreads);
        return p;
    }();
    pool->start(std::move(task));
}

}  // namespace shell
