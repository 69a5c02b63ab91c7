#pragma once

#include <QString>
#include <memory>

#include "platform/Keychain.h"
#include "platform/linux/KeychainHelperProtocol.h"

class QObject;

// Passwords in the desktop's Secret Service, reached through the keychain helper program (quillmarsh-keychain),
// started for each call. The keyring is used at sign-in and seldom after; in a process of its own, the libraries it
// needs (QtKeychain, libsecret, libgcrypt, GLib's D-Bus stack) and their threads are not held by the program while
// it waits. Completions run on the main thread, once per call, and always after the call has returned.
class KeychainHelperStore : public Keychain
{
public:
    static inline const QString helperName = QStringLiteral("quillmarsh-keychain");

    // helperPath empty: the helper is missing, and every call fails saying so.
    explicit KeychainHelperStore(QString helperPath);
    ~KeychainHelperStore() override;

    bool isAvailable() const override;
    QString unavailableReason() const override;

    void read(const QString& service, const QString& account, Completion done) override;
    void write(const QString& service, const QString& account, const QString& secret, Completion done) override;
    void remove(const QString& service, const QString& account, Completion done) override;

private:
    void run(const KeychainHelperProtocol::Request& request, Completion done);
    void fail(Completion done, const QString& why);

    QString m_helperPath;
    // Parent of the running helpers: destroying the store ends them and drops their completions.
    std::unique_ptr<QObject> m_jobs;
};
