#pragma once

#include <QColor>
#include <functional>
#include <memory>
#include <optional>

#include "account/PasswordStrength.h"
#include "core/BaseVC.h"
#include "core/NetworkService.h"

class AccountNetwork;
struct Notification;

namespace Ui {
class ChangePasswordViewController;
}

// The window in which a user sets a new password. It checks the new password on every change against the rule set
// of the account's strength requirement, and allows sending once the rating, the repeated password and the old
// password allow it. When the service forces the change (the "isChangeRequired" notification), the old password
// is not asked for.
class ChangePasswordViewController : public BaseVC
{
    Q_OBJECT

public:
    explicit ChangePasswordViewController(AccountNetwork& network, QWidget* parent = nullptr);
    explicit ChangePasswordViewController(QWidget* parent = nullptr);
    ~ChangePasswordViewController() override;

    PasswordStrength passwordStrengthRequirement() const { return m_passwordStrengthRequirement; }
    bool changeRequired() const { return m_changeRequired; }
    // True from a send until its answer has arrived; the send button stays disabled meanwhile.
    bool isRequestRunning() const { return m_requestRunning; }

    // The requirement from the setting "passwordStrength": "weak" and "medium" by name, anything else strong.
    static PasswordStrength passwordStrengthFromSettings();
    // The same reading of a requirement's text.
    static PasswordStrength passwordStrengthFromText(const QString& text);

    // A forced change for an account a launch link signed in to, which is not stored until the change succeeds:
    // its requirement and the change's credentials and service are that account's. `stored` runs once the service
    // took the new password and it is stored, also when this window has been closed meanwhile. Set after the view
    // loaded.
    void setUnstoredAccount(const NetworkService::UnstoredAccount& account, std::function<void()> stored = {});

    // Observer of "isChangeRequired".
    void onNotification(const Notification& notification);
    // Runs after every change the user makes in any of the three fields.
    void controlTextDidChange();
    // Action of the send button: one request at a time.
    void changePasswordButton();
    // Action of the cancel button: closes this window, nothing is sent.
    void cancelButton();

    static constexpr int maximumPasswordLength = 20;

    // Centres this window over the window that opened it (on the opener's screen), or on the primary screen when
    // there is none; moved the least needed to stay on the screen and off the microphone window. The window
    // manager may still move it; this is where it asks to go.
    void placeOver(const QWidget* opener);

protected:
    void viewDidLoad() override;
    void viewWillDisappear() override;
    // Return sends when sending is allowed; Escape cancels.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateSendButton();
    void closeOwnWindow();

    AccountNetwork& m_network;
    std::unique_ptr<Ui::ChangePasswordViewController> m_ui;
    PasswordStrength m_passwordStrengthRequirement = PasswordStrength::strong;
    bool m_changeRequired = false;
    // What the last check decided about sending, before a running request is taken into account.
    bool m_sendAllowed = false;
    bool m_requestRunning = false;
    std::optional<NetworkService::UnstoredAccount> m_unstoredAccount;
    std::function<void()> m_unstoredAccountStored;
};
