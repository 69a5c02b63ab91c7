/*
 * Stores, reads and deletes passwords in the Secret Service on the D-Bus session bus through
 * QtKeychain jobs. Each call first checks that a Secret Service is running or can be started. If
 * none is, the completion gets a failure carrying the reason, through a zero-delay timer.
 * Otherwise a job parented to m_jobs is set up by run, and its single finished signal is turned
 * into a Keychain::Result by outcome. Because both the timers and the jobs hang on m_jobs,
 * destroying the store also drops any completions not yet delivered.
 */
#include "platform/linux/keychain/QtKeychainStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QObject>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {
// Wires the job's one completion and starts it. QtKeychain jobs report on the thread that started them.
void run(QKeychain::Job* job, const QString& account, std::function<void(QKeychain::Job*)> finished)
{
    // The job deletes itself after it finishes. With the insecure fallback off, a job never writes
    // to plain-text storage. The account is the job's key inside the service.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    // The job itself is the connection's context, so the callback goes away with the job.
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [finished = std::move(finished)](QKeychain::Job* done) { finished(done); });
    job->start();
}

// A missing entry is not an error: reading an unknown account gives ok true and notFound true. Any
// other error gives ok false, with QtKeychain's message, or "Keychain error N" when that message
// is empty.
Keychain::Result outcome(const QKeychain::Job* job)
{
    Keychain::Result result;
    switch (job->error()) {
    case QKeychain::NoError:
        result.ok = true;
        break;
    case QKeychain::EntryNotFound:
        result.ok = true;
        result.notFound = true;
        break;
    default:
        result.error = job->errorString();
        if (result.error.isEmpty()) {
            result.error = QStringLiteral("Keychain error %1").arg(static_cast<int>(job->error()));
        }
        break;
    }
    return result;
}
} // namespace

QtKeychainStore::QtKeychainStore() : m_jobs(std::make_unique<QObject>()) {}

QtKeychainStore::~QtKeychainStore() = default;

// A name that is already registered counts, and so does one that D-Bus can start on demand. A
// failed reply for the activatable names counts as unreachable.
bool QtKeychainStore::secretServiceReachable(const QDBusConnection& bus)
{
    if (!bus.isConnected()) {
        return false;
    }
    const QDBusConnectionInterface* names = bus.interface();
    if (!names) {
        return false;
    }
    if (names->isServiceRegistered(secretServiceName)) {
        return true;
    }
    const QDBusReply<QStringList> activatable = names->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(secretServiceName);
}

bool QtKeychainStore::isAvailable() const
{
    return secretServiceReachable(QDBusConnection::sessionBus());
}

// Empty while available. A missing bus is reported apart from a bus that has no Secret Service on
// it.
QString QtKeychainStore::unavailableReason() const
{
    if (!QDBusConnection::sessionBus().isConnected()) {
        return QStringLiteral("No D-Bus session bus: the Secret Service cannot be reached");
    }
    return isAvailable() ? QString() : QStringLiteral("No Secret Service (keyring) on the D-Bus session bus");
}

// done is taken by reference and is moved out only when the call fails here. When this returns
// false, the caller's done is still intact and can go to the job.
bool QtKeychainStore::failWithoutBus(Completion& done)
{
    if (isAvailable()) {
        return false;
    }
    // Answer later, as a job would, so callers see one kind of completion.
    QTimer::singleShot(0, m_jobs.get(), [done = std::move(done), why = unavailableReason()] {
        if (done) {
            done(Keychain::Result{false, false, {}, why});
        }
    });
    return true;
}

void QtKeychainStore::read(const QString& service, const QString& account, Completion done)
{
    if (failWithoutBus(done)) {
        return;
    }
    // The job is parented to m_jobs, so it dies with the store if it is still running.
    auto* job = new QKeychain::ReadPasswordJob(service, m_jobs.get());
    run(job, account, [done = std::move(done)](QKeychain::Job* finished) {
        Keychain::Result result = outcome(finished);
        // The secret is read only for an entry that was found; for a missing one it stays empty.
        if (result.ok && !result.notFound) {
            result.secret = static_cast<QKeychain::ReadPasswordJob*>(finished)->textData();
        }
        if (done) {
            done(result);
        }
    });
}

void QtKeychainStore::write(const QString& service, const QString& account, const QString& secret, Completion done)
{
    if (failWithoutBus(done)) {
        return;
    }
    auto* job = new QKeychain::WritePasswordJob(service, m_jobs.get());
    job->setTextData(secret);
    run(job, account, [done = std::move(done)](QKeychain::Job* finished) {
        Keychain::Result result = outcome(finished);
        // Writing adds or replaces; "not found" would make no sense here.
        result.notFound = false;
        if (done) {
            done(result);
        }
    });
}

void QtKeychainStore::remove(const QString& service, const QString& account, Completion done)
{
    if (failWithoutBus(done)) {
        return;
    }
    // Deleting an entry that does not exist is reported as ok, with notFound set.
    auto* job = new QKeychain::DeletePasswordJob(service, m_jobs.get());
    run(job, account, [done = std::move(done)](QKeychain::Job* finished) {
        const Keychain::Result result = outcome(finished);
        if (done) {
            done(result);
        }
    });
}
