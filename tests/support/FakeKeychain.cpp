/*
 * Every operation logs a Call, works out a Result against the in-memory map keyed by service and
 * account, and passes it to finish. finish runs the completion at once or, while deferred is set,
 * queues it for runPending. failReads governs reads only; failWrites governs both writes and
 * removals.
 */
#include "FakeKeychain.h"

void FakeKeychain::read(const QString& service, const QString& account, Completion done)
{
    calls.append({QStringLiteral("read"), service, account});
    Result result;
    if (failReads) {
        result.error = failureText;
    } else if (!contains(service, account)) {
        result.ok = true;
        result.notFound = true;
    } else {
        result.ok = true;
        result.secret = secret(service, account);
    }
    finish(std::move(done), result);
}

void FakeKeychain::write(const QString& service, const QString& account, const QString& secret, Completion done)
{
    calls.append({QStringLiteral("write"), service, account});
    Result result;
    if (failWrites) {
        result.error = failureText;
    } else {
        store(service, account, secret);
        result.ok = true;
    }
    finish(std::move(done), result);
}

void FakeKeychain::remove(const QString& service, const QString& account, Completion done)
{
    calls.append({QStringLiteral("remove"), service, account});
    Result result;
    if (failWrites) {
        result.error = failureText;
    } else {
        result.ok = true;
        // Removing an absent item still succeeds, with notFound set.
        result.notFound = m_items.remove({service, account}) == 0;
    }
    finish(std::move(done), result);
}

void FakeKeychain::runPending()
{
    while (!m_pending.isEmpty()) {
        // Each completion is taken off the front before it runs, so one that issues further
        // deferred calls has them run by this same loop.
        const std::function<void()> next = m_pending.takeFirst();
        next();
    }
}

bool FakeKeychain::contains(const QString& service, const QString& account) const
{
    return m_items.contains({service, account});
}

QString FakeKeychain::secret(const QString& service, const QString& account) const
{
    return m_items.value({service, account});
}

void FakeKeychain::store(const QString& service, const QString& account, const QString& secret)
{
    m_items.insert({service, account}, secret);
}

void FakeKeychain::reset()
{
    m_items.clear();
    m_pending.clear();
    calls.clear();
    failWrites = false;
    failReads = false;
    deferred = false;
}

void FakeKeychain::finish(Completion done, const Result& result)
{
    if (!done) {
        return;
    }
    if (deferred) {
        // The result is captured by value, so later store changes don't alter what a held-back
        // completion receives.
        m_pending.append([done = std::move(done), result] { done(result); });
        return;
    }
    done(result);
}
