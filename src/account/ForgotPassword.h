#pragma once

#include <QPointer>
#include <memory>

#include "core/BaseVC.h"

class AccountNetwork;
class Popover;

namespace Ui {
class ForgotPassword;
}

// The popover that has the service mail a password-reset message for a user name.
class ForgotPassword : public BaseVC
{
    Q_OBJECT

public:
    explicit ForgotPassword(AccountNetwork& network);
    ~ForgotPassword() override;

    // The user name handed over by the sign-in window; it fills the field when the view loads.
    QString username() const { return m_username; }
    void setUsername(const QString& username) { m_username = username; }
    // Base URL of the environment chosen in the sign-in window.
    QString server() const { return m_server; }
    void setServer(const QString& server) { m_server = server; }
    // The popover that shows this controller; it owns the controller.
    Popover* popover() const { return m_popover; }

    // Action of the OK button.
    void clickOk();
    void requestPasswordRecovery();
    // Runs after every change of the user-name field.
    void controlTextDidChange();

protected:
    void viewDidLoad() override;

private:
    AccountNetwork& m_network;
    std::unique_ptr<Ui::ForgotPassword> m_ui;
    QString m_username;
    QString m_server;
    QPointer<Popover> m_popover;
};
