/*
 * Runs the password-recovery popover. The user-name field decides whether the OK button is usable,
 * and OK or Return sends a recovery request for that name to the server the sign-in window set. An
 * alert reports the outcome. The user name and server are set before the view loads; the reply is
 * handled without touching the controller.
 */
#include "account/ForgotPassword.h"

#include "account/AccountNetwork.h"
#include "account/Popover.h"
#include "account/WidgetOpacity.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "ui_ForgotPassword.h"

ForgotPassword::ForgotPassword(AccountNetwork& network)
    : m_network(network), m_ui(std::make_unique<Ui::ForgotPassword>())
{
    m_ui->setupUi(this);
    connect(m_ui->clickOk, &QPushButton::clicked, this, [this] { clickOk(); });
    // Return acts only while the button is enabled, as a click would; clickOk still refuses an
    // empty name itself.
    connect(m_ui->QMUserName, &QLineEdit::returnPressed, this, [this] {
        if (m_ui->clickOk->isEnabled()) {
            clickOk();
        }
    });
    m_popover = new Popover(this);
}

ForgotPassword::~ForgotPassword() = default;

void ForgotPassword::viewDidLoad()
{
    BaseVC::viewDidLoad();
    WidgetOpacity::setUsable(m_ui->clickOk, false);
    // textChanged also fires for setText, so filling in the handed-over name on the next line
    // updates the button as well.
    connect(m_ui->QMUserName, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
    m_ui->QMUserName->setText(m_username);
    // A handed-over user name makes the button usable at once.
    controlTextDidChange();
}

void ForgotPassword::controlTextDidChange()
{
    WidgetOpacity::setUsable(m_ui->clickOk, !m_ui->QMUserName->text().isEmpty());
}

void ForgotPassword::clickOk()
{
    if (m_ui->QMUserName->text().isEmpty()) {
        DialogHelpers::showAlert(QStringLiteral("Alert"), QStringLiteral("You must enter your Quillmarsh username"));
        return;
    }
    requestPasswordRecovery();
}

void ForgotPassword::requestPasswordRecovery()
{
    LOG_INFO(QStringLiteral("Sending password reset request to: ") + m_server +
             QStringLiteral("/SCVmcServices/rest/recovery"));
    // Copied so the completion can log the server without reaching back to this controller, which
    // may be gone when the answer comes.
    const QString server = m_server;
    m_network.requestPasswordRecovery(m_server, m_ui->QMUserName->text(), [server](int status) {
        // Only status 200 counts as sent; any other code, including other 2xx codes, shows the
        // error alert.
        if (status == 200) {
            LOG_INFO(QStringLiteral("Password reset email successfully sent to ") + server);
            DialogHelpers::showAlert(
                QStringLiteral("Success!"),
                QStringLiteral("Password recovery email has been sent. If you don't receive it in the next few "
                               "minutes, the username you entered is not valid or the email may be in your junk "
                               "folder"));
            return;
        }
        DialogHelpers::showAlert(QStringLiteral("Alert"), QStringLiteral("Error sending password recovery email"));
    });
}
