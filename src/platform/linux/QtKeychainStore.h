#pragma once

#include <memory>

#include "platform/Keychain.h"

class QObject;

// Passwords in the desktop's Secret Service through QtKeychain. Never falls back to QtKeychain's plain-text
// storage: without a Secret Service every call fails and says why. Completions run on the main thread.
class QtKeychainStore : public Keychain
{
public:
    QtKeychainStore();
    ~QtKeychainStore() override;

    bool isAvailable() const override;
    QString unavailableReason() const override;

    void read(const QString& service, const QString& account, Completion done) override;
    void write(const QString& service, const QString& account, const QString& secret, Completion done) override;
    void remove(const QString& service, const QString& account, Completion done) override;

private:
    bool failWithoutBus(Completion& done);

    // Parent of the running jobs: destroying the store drops their completions.
    std::unique_ptr<QObject> m_jobs;
};
