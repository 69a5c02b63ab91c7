#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <functional>

#include "platform/Keychain.h"

// An in-memory keychain. Completions run at once unless `deferred` is set; then they wait for runPending(), as
// a real keychain's answer would wait for the event loop. Reads and writes can be told to fail.
class FakeKeychain : public Keychain
{
public:
    struct Call
    {
        QString operation; // "read", "write" or "remove"
        QString service;
        QString account;
    };

    void read(const QString& service, const QString& account, Completion done) override;
    void write(const QString& service, const QString& account, const QString& secret, Completion done) override;
    void remove(const QString& service, const QString& account, Completion done) override;

    // Runs the completions held back while `deferred` was set, in call order.
    void runPending();
    int pendingCount() const { return static_cast<int>(m_pending.size()); }

    bool contains(const QString& service, const QString& account) const;
    QString secret(const QString& service, const QString& account) const;
    void store(const QString& service, const QString& account, const QString& secret);
    void reset();

    bool failWrites = false;
    bool failReads = false;
    QString failureText = QStringLiteral("The keychain is locked");
    bool deferred = false;
    QList<Call> calls;

private:
    void finish(Completion done, const Result& result);

    QMap<QPair<QString, QString>, QString> m_items;
    QList<std::function<void()>> m_pending;
};
