#pragma once

#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <functional>
#include <optional>

#include "StandInAccount.h"

// The stand-in's accounts and what the account routes keep (dictation properties, uploaded logs, recovery
// requests). Safe to use from any thread: tests seed and inspect it while the stand-in runs on its own thread.
class AccountStore
{
public:
    // Adds the account, replacing one with the same user name.
    void add(const StandInAccount& account);
    bool remove(const QString& user);
    void clear();
    QList<StandInAccount> all() const;
    std::optional<StandInAccount> find(const QString& user) const;
    // Changes an account in place; false when there is none of that name.
    bool update(const QString& user, const std::function<void(StandInAccount&)>& change);

    // The account whose user name and password an "Authorization: Basic ..." value carries, if any.
    std::optional<StandInAccount> authenticate(const QByteArray& authorization) const;

    void setTransactionProperties(const QString& id, const QJsonObject& properties);
    std::optional<QJsonObject> transactionProperties(const QString& id) const;

    void addUploadedLog(const QString& user, const QByteArray& archive);
    QList<QByteArray> uploadedLogs(const QString& user) const;

    void addRecoveryRequest(const QString& kind, const QString& value);
    // ("email", address) and ("username", name) pairs in the order they came.
    QList<QPair<QString, QString>> recoveryRequests() const;

    // Forgets what the routes kept; the accounts stay.
    void clearActivity();

private:
    mutable QMutex m_mutex;
    QList<StandInAccount> m_accounts;
    QHash<QString, QJsonObject> m_transactions;
    QHash<QString, QList<QByteArray>> m_logs;
    QList<QPair<QString, QString>> m_recovery;
};
