#pragma once

#include <QString>
#include <memory>

#include "platform/Keychain.h"

class QDBusConnection;
class QObject;

// Passwords in the desktop's Secret Service through QtKeychain. Never falls back to QtKeychain's plain-text
// storage: without a Secret Service every call fails and says why. Completions run on the main thread.
class QtKeychainStore : public Keychain
{
public:
    QtKeychainStore();
    ~QtKeychainStore() override;

    // True when the session bus has a Secret Service, running or ready to start. Without one QtKeychain would
    // wait for its D-Bus timeout (25 s) before failing.
    bool isAvailable() const override;
    static bool secretServiceReachable(const QDBusConnection& bus);
    static inline const QString secretServiceName = QStringLiteral("org.freedesktop.secrets");
    QString unavailableReason() const override;

    void read(const QString& service, const QString& account, Completion done) override;
    void write(const QString& service, const QString& account, const QString& secret, Completion done) override;
    void remove(const QString& service, const QString& account, Completion done) override;

private:
    bool failWithoutBus(Completion& done);

    // Parent of the running jobs: destroying the store drops their completions.
    std::unique_ptr<QObject> m_jobs;
};
