/*
 * Runs the forgotten-user-name popover. The address field decides whether the OK button is usable,
 * and OK or Return asks the server the sign-in window set to mail the user names for that address.
 * An alert reports the outcome. The reply is handled without touching the controller.
 */
#include "account/ForgotUsername.h"

#include "account/AccountNetwork.h"
#include "account/Popover.h"
#include "account/WidgetOpacity.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "ui_ForgotUsername.h"

ForgotUsername::ForgotUsername(AccountNetwork& network)
    : m_network(network), m_ui(std::make_unique<Ui::ForgotUsername>())
{
    m_ui->setupUi(this);
    connect(m_ui->clickOk, &QPushButton::clicked, this, [this] { clickOk(); });
    // Return acts only while the button is enabled; clickOk still refuses an empty address itself.
    connect(m_ui->userEmail, &QLineEdit::returnPressed, this, [this] {
        if (m_ui->clickOk->isEnabled()) {
            clickOk();
        }
    });
    m_popover = new Popover(this);
}

ForgotUsername::~ForgotUsername() = default;

void ForgotUsername::viewDidLoad()
{
    BaseVC::viewDidLoad();
    WidgetOpacity::setUsable(m_ui->clickOk, false);
    // No address is handed in, so the button stays unusable until the user types one.
    connect(m_ui->userEmail, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
}

void ForgotUsername::controlTextDidChange()
{
    WidgetOpacity::setUsable(m_ui->clickOk, !m_ui->userEmail->text().isEmpty());
}

void ForgotUsername::clickOk()
{
    if (m_ui->userEmail->text().isEmpty()) {
        DialogHelpers::showAlert(QStringLiteral("Alert"), QStringLiteral("You must enter your email"));
        return;
    }
    requestUsername();
}

void ForgotUsername::requestUsername()
{
    LOG_DEBUG(QStringLiteral("Server value in requestUsername is: ") + m_server);
    // Copied so the completion can log the server without reaching back to this controller, which
    // may be gone when the answer comes.
    const QString server = m_server;
    m_network.requestUsername(m_server, m_ui->userEmail->text(), [server](int status) {
        // Only status 200 counts as sent; any other code shows the error alert.
        if (status == 200) {
            LOG_INFO(QStringLiteral("Username reset email successfully sent to ") + server);
            DialogHelpers::showAlert(
                QStringLiteral("Success!"),
                QStringLiteral("Username email has been sent. If you don't receive it in the next few minutes, the "
                               "email you entered does not have any associated usernames or the email may be in your "
                               "junk folder"));
            return;
        }
        DialogHelpers::showAlert(QStringLiteral("Alert"), QStringLiteral("Error sending username email"));
    });
}
