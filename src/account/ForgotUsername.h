#pragma once

#include <QPointer>
#include <memory>

#include "core/BaseVC.h"

class AccountNetwork;
class Popover;

namespace Ui {
class ForgotUsername;
}

// The popover that has the service mail a user the user names registered for an e-mail address.
class ForgotUsername : public BaseVC
{
    Q_OBJECT

public:
    explicit ForgotUsername(AccountNetwork& network);
    ~ForgotUsername() override;

    // Base URL of the environment chosen in the sign-in window.
    QString server() const { return m_server; }
    void setServer(const QString& server) { m_server = server; }
    // The popover that shows this controller; it owns the controller.
    Popover* popover() const { return m_popover; }

    // Action of the OK button.
    void clickOk();
    void requestUsername();
    // Runs after every change of the address field.
    void controlTextDidChange();

protected:
    void viewDidLoad() override;

private:
    AccountNetwork& m_network;
    std::unique_ptr<Ui::ForgotUsername> m_ui;
    QString m_server;
    QPointer<Popover> m_popover;
};
