#include "data/settings/keychain_secure_store.h"

#include "core/transport/pending_wait.h"
#include "data/settings/secure_store_error.h"

#include <qt6keychain/keychain.h>

#include <memory>

namespace korvane {

namespace {

    struct LaterDelete {
        void operator()(QObject* object) const { object->deleteLater(); }
    };

    template <typename Job> using JobPointer = std::unique_ptr<Job, LaterDelete>;

    template <typename Job> JobPointer<Job> makeJob(const QString& service, const QString& name)
    {
        JobPointer<Job> job(new Job(service));
        job->setAutoDelete(false);
        // Never let the library keep a secret in its settings file when no keychain answers.
        job->setInsecureFallback(false);
        job->setKey(name);
        return job;
    }

    // Starts the job and completes when it has finished. The wait is connected before the job
    // starts, so a job that fails at once is not missed.
    QCoro::Task<void> run(QKeychain::Job& job)
    {
        PendingWait<bool> finished;
        QObject::connect(&job, &QKeychain::Job::finished, finished.context(),
            [&finished](QKeychain::Job*) { finished.settle(true); });
        job.start();
        co_await finished;
    }

    SecureStoreError errorOf(const QKeychain::Job& job)
    {
        using Reason = SecureStoreError::Reason;
        switch (job.error()) {
        case QKeychain::NoBackendAvailable:
            return SecureStoreError(Reason::NoService, job.errorString());
        case QKeychain::AccessDenied:
        case QKeychain::AccessDeniedByUser:
            return SecureStoreError(Reason::Locked, job.errorString());
        case QKeychain::OtherError:
            // The Secret Service backend reports every D-Bus failure this way: no session bus,
            // no bus daemon at the address, no secret service on the bus.
            return SecureStoreError(Reason::NoService, job.errorString());
        default:
            break;
        }
        return SecureStoreError(Reason::Failed, job.errorString());
    }

} // namespace

KeychainSecureStore::KeychainSecureStore(QString serviceName, QObject* parent)
    : SecureStore(parent)
    , m_serviceName(std::move(serviceName))
{
}

KeychainSecureStore::~KeychainSecureStore() = default;

QCoro::Task<void> KeychainSecureStore::write(QString name, QByteArray value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_serviceName, name);
    job->setBinaryData(value);
    co_await run(*job);
    check(*job);
}

QCoro::Task<std::optional<QByteArray>> KeychainSecureStore::read(QString name)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_serviceName, name);
    co_await run(*job);
    check(*job);
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    co_return job->binaryData();
}

QCoro::Task<void> KeychainSecureStore::remove(QString name)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_serviceName, name);
    co_await run(*job);
    check(*job);
}

void KeychainSecureStore::check(const QKeychain::Job& job)
{
    if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound) {
        setAvailable();
        return;
    }
    SecureStoreError error = errorOf(job);
    if (error.reason() != SecureStoreError::Reason::Failed)
        setUnavailable(error.message());
    throw error;
}

} // namespace korvane
