// The keychain over QtKeychain's Secret Service backend. Each operation runs on a short-lived
// thread of its own with its own event loop, so the caller blocks without re-entering its loop.
#include "platform/keychain.h"

#include <dlfcn.h>
#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <memory>
#include <thread>

namespace platform {
namespace {

// QtKeychain picks the Secret Service whenever it can load libsecret and otherwise falls back to
// other stores; requiring the library here keeps every item in the Secret Service.
const QString& secret_service_problem() {
    static const QString problem = [] {
        if (dlopen("libsecret-1.so.0", RTLD_LAZY | RTLD_GLOBAL)) return QString();
        const char* why = dlerror();
        return QStringLiteral("The Secret Service library is not available: %1")
            .arg(QString::fromLocal8Bit(why ? why : "libsecret-1.so.0"));
    }();
    return problem;
}

template <class Job, class Setup>
KeychainOutcome run_job(const QString& service, const QString& account, Setup setup) {
    KeychainOutcome out;
    std::thread([&] {
        QEventLoop loop;
        Job job(service);
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(account);
        setup(job);
        QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        job.start();
        loop.exec();
        switch (job.error()) {
            case QKeychain::NoError:
                out.kind = KeychainOutcome::Kind::Done;
                break;
            case QKeychain::EntryNotFound:
                out.kind = KeychainOutcome::Kind::NoEntry;
                break;
            default:
                out.kind = KeychainOutcome::Kind::Failed;
                out.text = job.errorString();
                return;
        }
        if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>)
            if (out.kind == KeychainOutcome::Kind::Done) out.text = job.textData();
    }).join();
    return out;
}

}  // namespace

fw::Result<KeychainEntry> KeychainEntry::open(const QString& service, const QString& account) {
    if (!secret_service_problem().isEmpty()) return fw::err(secret_service_problem());
    return KeychainEntry(service, account);
}

KeychainOutcome KeychainEntry::read_password() const {
    return run_job<QKeychain::ReadPasswordJob>(service_, account_, [](auto&) {});
}

KeychainOutcome KeychainEntry::write_password(const QString& password) const {
    return run_job<QKeychain::WritePasswordJob>(
        service_, account_, [&](QKeychain::WritePasswordJob& j) { j.setTextData(password); });
}

KeychainOutcome KeychainEntry::delete_password() const {
    return run_job<QKeychain::DeletePasswordJob>(service_, account_, [](auto&) {});
}

}  // namespace platform
