#include "AccountStore.h"

#include <QMutexLocker>

// Matching by user name keeps names unique: a second add with the same name replaces the first.
void AccountStore::add(const StandInAccount& account)
{
    QMutexLocker lock(&m_mutex);
    for (StandInAccount& existing : m_accounts) {
        if (existing.user == account.user) {
            existing = account;
            return;
        }
    }
    m_accounts.append(account);
}

bool AccountStore::remove(const QString& user)
{
    QMutexLocker lock(&m_mutex);
    // Removes every account of that name and answers true when at least one was removed.
    return m_accounts.removeIf([&](const StandInAccount& account) { return account.user == user; }) > 0;
}

void AccountStore::clear()
{
    QMutexLocker lock(&m_mutex);
    m_accounts.clear();
}

QList<StandInAccount> AccountStore::all() const
{
    QMutexLocker lock(&m_mutex);
    return m_accounts;
}

std::optional<StandInAccount> AccountStore::find(const QString& user) const
{
    QMutexLocker lock(&m_mutex);
    for (const StandInAccount& account : m_accounts) {
        if (account.user == user) {
            return account;
        }
    }
    return std::nullopt;
}

// change runs while the mutex is held, so it must not call back into the store, which would take
// the same mutex a second time.
bool AccountStore::update(const QString& user, const std::function<void(StandInAccount&)>& change)
{
    QMutexLocker lock(&m_mutex);
    for (StandInAccount& account : m_accounts) {
        if (account.user == user) {
            change(account);
            return true;
        }
    }
    return false;
}

// Takes no lock itself; find does. The scheme is matched case-insensitively, and strict base64
// decoding refuses malformed input. The credentials are split at the first colon, so decoded
// "ann:a:b" is user "ann" with password "a:b". An unknown user and a wrong password give the same
// nullopt.
std::optional<StandInAccount> AccountStore::authenticate(const QByteArray& authorization) const
{
    const QByteArray value = authorization.trimmed();
    const qsizetype space = value.indexOf(' ');
    if (space < 0 || value.left(space).compare("Basic", Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    const auto result =
        QByteArray::fromBase64Encoding(value.mid(space + 1).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result) {
        return std::nullopt;
    }
    const QByteArray& decoded = *result;
    const qsizetype colon = decoded.indexOf(':');
    if (colon < 0) {
        return std::nullopt;
    }
    const QString user = QString::fromUtf8(decoded.left(colon));
    const QString password = QString::fromUtf8(decoded.mid(colon + 1));
    const auto account = find(user);
    if (!account || account->password != password) {
        return std::nullopt;
    }
    return account;
}

void AccountStore::setTransactionProperties(const QString& id, const QJsonObject& properties)
{
    QMutexLocker lock(&m_mutex);
    // operator[] creates an empty entry for a new id. Keys are then overwritten one by one, so
    // earlier keys that are not in properties stay.
    QJsonObject& stored = m_transactions[id];
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        stored.insert(it.key(), it.value());
    }
}

std::optional<QJsonObject> AccountStore::transactionProperties(const QString& id) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_transactions.constFind(id);
    if (it == m_transactions.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

void AccountStore::addUploadedLog(const QString& user, const QByteArray& archive)
{
    QMutexLocker lock(&m_mutex);
    m_logs[user].append(archive);
}

QList<QByteArray> AccountStore::uploadedLogs(const QString& user) const
{
    QMutexLocker lock(&m_mutex);
    // A user with no uploads gets an empty list.
    return m_logs.value(user);
}

void AccountStore::addRecoveryRequest(const QString& kind, const QString& value)
{
    QMutexLocker lock(&m_mutex);
    m_recovery.append({kind, value});
}

QList<QPair<QString, QString>> AccountStore::recoveryRequests() const
{
    QMutexLocker lock(&m_mutex);
    return m_recovery;
}

void AccountStore::clearActivity()
{
    QMutexLocker lock(&m_mutex);
    m_transactions.clear();
    m_logs.clear();
    m_recovery.clear();
}
