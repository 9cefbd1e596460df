// The keychain over QtKeychain's Secret Service backend. The caller blocks until the keychain
// thread has the answer, so its own event loop is never re-entered.
#include "platform/keychain.h"

#include <dlfcn.h>
#include <qt6keychain/keychain.h>

#include <QThread>
#include <future>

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

// libsecret binds its connection to the main context of the thread that first used it, so
// every job runs on one long-lived thread with its own event loop.
QObject* keychain_thread() {
    static QObject* context = [] {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("keychain"));
        thread->start();
        auto* object = new QObject;
        object->moveToThread(thread);
        return object;
    }();
    return context;
}

template <class Job, class Setup>
KeychainOutcome run_job(const QString& service, const QString& account, Setup setup) {
    std::promise<KeychainOutcome> done;
    std::future<KeychainOutcome> outcome = done.get_future();
    QMetaObject::invokeMethod(keychain_thread(), [&] {
        auto* job = new Job(service);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(account);
        setup(*job);
        QObject::connect(job, &QKeychain::Job::finished, job, [job, &done] {
            KeychainOutcome out;
            switch (job->error()) {
                case QKeychain::NoError:
                    out.kind = KeychainOutcome::Kind::Done;
                    break;
                case QKeychain::EntryNotFound:
                    out.kind = KeychainOutcome::Kind::NoEntry;
                    break;
                default:
                    out.kind = KeychainOutcome::Kind::Failed;
                    out.text = job->errorString();
            }
            if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>)
                if (out.kind == KeychainOutcome::Kind::Done) out.text = job->textData();
            done.set_value(std::move(out));
        });
        job->start();
    });
    return outcome.get();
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
