/*
 * Runs the change-password window: it loads the form, checks the new password whenever the user
 * edits a field, and sends the change through AccountNetwork. viewDidLoad reads the strength
 * requirement from the settings and subscribes to "isChangeRequired"; a later setUnstoredAccount
 * replaces that requirement with the account's own. controlTextDidChange decides m_sendAllowed,
 * and updateSendButton combines it with m_requestRunning, which changePasswordButton holds until
 * the answer arrives. The window closes itself on success or cancel. The observer is removed both
 * when the view disappears and in the destructor.
 */
#include "account/ChangePasswordViewController.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <algorithm>

#include "account/AccountNetwork.h"
#include "account/AccountNotificationNames.h"
#include "account/ColorFromHex.h"
#include "account/PasswordRules.h"
#include "account/PasswordStrengthManager.h"
#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/SettingsKeys.h"
#include "core/WindowPlacement.h"
#include "ui_ChangePasswordViewController.h"

namespace {

// Red for error messages, and the fallback when a rating's colour text does not convert.
const QColor kSystemRed(255, 59, 48);

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// The strength meter shows its value in the colour of the rating.
void applyTint(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Highlight, color);
    widget->setPalette(palette);
}

QColor ratingColor(int rating)
{
    // The rating colours are fixed texts that always convert.
    return colorFrom(PasswordRules::colorForRating(rating), 1.0).value_or(kSystemRed);
}

} // namespace

ChangePasswordViewController::ChangePasswordViewController(AccountNetwork& network, QWidget* parent)
    : BaseVC(parent), m_network(network), m_ui(std::make_unique<Ui::ChangePasswordViewController>())
{
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("Change Password"));
    QFont titleFont = m_ui->titleLabel->font();
    titleFont.setBold(true);
    // The title is bold and 1.2 times its designed size, so a 10-point font becomes 12 points.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    m_ui->titleLabel->setFont(titleFont);
    // The messages come and go under their fields; the form keeps their room so nothing below them jumps.
    for (QWidget* message : {static_cast<QWidget*>(m_ui->pwLabel), static_cast<QWidget*>(m_ui->pwMatchLabel)}) {
        QSizePolicy policy = message->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        message->setSizePolicy(policy);
    }
    connect(m_ui->changePasswordOutlet, &QPushButton::clicked, this, [this] { changePasswordButton(); });
    connect(m_ui->cancelButton, &QPushButton::clicked, this, [this] { cancelButton(); });
}

// Used by the window factory: same window, over the process-wide network implementation.
ChangePasswordViewController::ChangePasswordViewController(QWidget* parent)
    : ChangePasswordViewController(AccountNetwork::standard(), parent)
{
}

ChangePasswordViewController::~ChangePasswordViewController()
{
    // The observer's callback captures this, so it is removed here as well, for a window whose
    // view never disappeared.
    NotificationCenter::shared().removeObservers(this);
}

PasswordStrength ChangePasswordViewController::passwordStrengthFromSettings()
{
    return passwordStrengthFromText(Defaults::get(SettingsKeys::passwordStrength));
}

PasswordStrength ChangePasswordViewController::passwordStrengthFromText(const QString& stored)
{
    // Exact, case-sensitive match: "Weak", an empty text or any unknown value all give strong.
    if (stored == QLatin1String("weak")) {
        return PasswordStrength::weak;
    }
    if (stored == QLatin1String("medium")) {
        return PasswordStrength::medium;
    }
    return PasswordStrength::strong;
}

void ChangePasswordViewController::viewDidLoad()
{
    BaseVC::viewDidLoad();
    NotificationCenter::shared().addObserver(
        AccountNotificationNames::isChangeRequired, this,
        [this](const Notification& notification) { onNotification(notification); });
    // Brings the field in line with a change requirement set before the view loaded.
    if (m_changeRequired) {
        m_ui->oldPassword->setEnabled(false);
    }
    // Read here, so a setUnstoredAccount call made after loading overrides it; one made before
    // loading would be overwritten by this line.
    m_passwordStrengthRequirement = passwordStrengthFromSettings();
    LOG_INFO(QStringLiteral("Password strength requirement is: ") + rawValue(m_passwordStrengthRequirement));

    // The meter shows length, not rating: its range is 0 to 20 and its value is the character
    // count.
    m_ui->pwStrengthIndicator->setRange(0, maximumPasswordLength);
    m_ui->pwStrengthIndicator->setValue(0);

    setTextColor(m_ui->pwLabel, kSystemRed);
    m_ui->pwLabel->setText(QStringLiteral("Password cannot be empty"));
    m_ui->pwLabel->setVisible(false);

    setTextColor(m_ui->pwMatchLabel, kSystemRed);
    m_ui->pwMatchLabel->setVisible(false);
    m_ui->pwMatchLabel->setText(QStringLiteral("Passwords don't match"));

    // Only what the user types runs the check; the window's own corrections (cutting a long password) do not.
    for (QLineEdit* field : {m_ui->newPassword1, m_ui->newPassword2, m_ui->oldPassword}) {
        connect(field, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    }
    // The button starts disabled, because m_sendAllowed stays false until a check passes.
    updateSendButton();
}

void ChangePasswordViewController::setUnstoredAccount(const NetworkService::UnstoredAccount& account,
                                                      std::function<void()> stored)
{
    m_unstoredAccount = account;
    m_unstoredAccountStored = std::move(stored);
    m_passwordStrengthRequirement = passwordStrengthFromText(account.passwordStrength);
    LOG_INFO(QStringLiteral("Password strength requirement is: ") + rawValue(m_passwordStrengthRequirement));
}

void ChangePasswordViewController::viewWillDisappear()
{
    NotificationCenter::shared().removeObservers(this);
    BaseVC::viewWillDisappear();
}

void ChangePasswordViewController::onNotification(const Notification& notification)
{
    const QVariant value = notification.userInfo.value(AccountNotificationUserInfoKeys::changeRequired);
    // Only a real bool is taken; a missing key, or an int such as 1, leaves the current state
    // unchanged.
    if (!value.isValid() || value.typeId() != QMetaType::Bool) {
        LOG_ERROR(QStringLiteral("Unable to set isChanged Variable or password strength"));
        return;
    }
    m_changeRequired = value.toBool();
    // In a forced change the old password is not asked for, so its field is disabled and the focus
    // goes to the first new field.
    m_ui->oldPassword->setEnabled(!m_changeRequired);
    m_ui->newPassword1->setFocus();
}

void ChangePasswordViewController::controlTextDidChange()
{
    const QString new1 = m_ui->newPassword1->text();
    if (new1.isEmpty()) {
        m_ui->pwLabel->setVisible(true);
        m_ui->pwLabel->setText(QStringLiteral("Password cannot be empty."));
        m_ui->pwStrengthIndicator->setValue(0);
        m_sendAllowed = false;
        updateSendButton();
        return;
    }

    // The same count feeds both the length limit and the meter.
    const int length = PasswordStrengthManager::characterCount(new1);
    if (length > maximumPasswordLength) {
        // The window may be gone when the alert returns, so only a live window has its field cut
        // back. For example, a 21st character brings the alert, and the field keeps the first 20.
        // The labels, meter and m_sendAllowed keep what the previous check set.
        QPointer<ChangePasswordViewController> self(this);
        DialogHelpers::showAlert(QStringLiteral("Error"), QStringLiteral("Maximum character length is 20"));
        if (self) {
            m_ui->newPassword1->setText(PasswordStrengthManager::leadingCharacters(new1, maximumPasswordLength));
        }
        return;
    }

    m_ui->pwLabel->setVisible(true);
    const PasswordRules::RuleSet rules = PasswordRules::ruleSet(m_passwordStrengthRequirement);
    const PasswordStrengthManager::Result check =
        PasswordStrengthManager::checkPasswordStrength(new1, rules.requiredRules, rules.minimumLength, false);

    m_ui->pwLabel->setText(check.message.isEmpty() ? QStringLiteral("Password Requirements Met") : check.message);
    m_ui->pwStrengthIndicator->setValue(std::min(length, maximumPasswordLength));

    const QColor color = ratingColor(check.rating);
    setTextColor(m_ui->pwLabel, color);
    applyTint(m_ui->pwStrengthIndicator, color);

    const QString new2 = m_ui->newPassword2->text();
    // A rating of 1 or more is accepted. Below that, the match line is hidden whatever the second
    // field holds.
    if (check.rating >= 1) {
        if (new2 == new1) {
            setTextColor(m_ui->pwMatchLabel, color);
            m_ui->pwMatchLabel->setText(QStringLiteral("Passwords Match!"));
            m_ui->pwMatchLabel->setVisible(true);
        } else {
            setTextColor(m_ui->pwMatchLabel, kSystemRed);
            if (new2.isEmpty()) {
                m_ui->pwMatchLabel->setVisible(false);
            } else {
                m_ui->pwMatchLabel->setText(QStringLiteral("Passwords don't match"));
                m_ui->pwMatchLabel->setVisible(true);
            }
        }
    } else {
        m_ui->pwMatchLabel->setVisible(false);
    }

    // For example, rating 2, both new fields "abc123XY" and an empty old field: sending is allowed
    // only when the change is forced.
    m_sendAllowed = check.rating >= 1 && new2 == new1 && (m_changeRequired || !m_ui->oldPassword->text().isEmpty());
    updateSendButton();
}

void ChangePasswordViewController::updateSendButton()
{
    m_ui->changePasswordOutlet->setEnabled(m_sendAllowed && !m_requestRunning);
}

void ChangePasswordViewController::changePasswordButton()
{
    // A press while a change is on its way would send the same change twice.
    if (m_requestRunning || !m_sendAllowed) {
        return;
    }
    // Set before the call, because a refused call may complete before updateUserPassword returns,
    // and the completion must find the flag to clear.
    m_requestRunning = true;
    updateSendButton();

    QPointer<ChangePasswordViewController> self(this);
    m_network.updateUserPassword(
        m_ui->newPassword1->text(), m_ui->oldPassword->text(), m_changeRequired,
        [self, stored = m_unstoredAccountStored](bool success, int status, const QString& message) {
            LOG_INFO(QStringLiteral("Password change answered with status ") + QString::number(status));
            if (self) {
                self->m_requestRunning = false;
                self->updateSendButton();
            }
            if (success) {
                if (stored) {
                    // Runs before the success alert is shown, and whether or not the window still
                    // exists.
                    stored();
                }
                DialogHelpers::showAlert(QStringLiteral("Success"), QStringLiteral("Password changed successfully"));
                // Only this window closes: whichever window has the focus after the alert is none of its business.
                if (self) {
                    self->closeOwnWindow();
                }
                return;
            }
            // The service's message is shown with a closing full stop; without a message, a
            // generic text takes its place.
            if (!message.isEmpty()) {
                DialogHelpers::showAlert(QStringLiteral("Error"),
                                         QStringLiteral("Error updating password - ") + message + QLatin1Char('.'));
            } else {
                DialogHelpers::showAlert(
                    QStringLiteral("Error"),
                    QStringLiteral(
                        "Error updating password - Unknown error. If error persists, please contact support"));
            }
        },
        m_unstoredAccount);
}

void ChangePasswordViewController::cancelButton()
{
    closeOwnWindow();
}

void ChangePasswordViewController::keyPressEvent(QKeyEvent* event)
{
    // A plain window has no default button of its own: Return in a field reaches here, as does Escape.
    switch (event->key()) {
    case Qt::Key_Escape:
        cancelButton();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Asking the button also honours a running request. changePasswordButton checks both
        // conditions again itself.
        if (m_ui->changePasswordOutlet->isEnabled()) {
            changePasswordButton();
        }
        return;
    default:
        BaseVC::keyPressEvent(event);
    }
}

void ChangePasswordViewController::placeOver(const QWidget* opener)
{
    QWidget* own = window();
    // The size it will show with: fonts and the fixed-size layout settle only once polished and laid out.
    own->ensurePolished();
    if (QLayout* form = own->layout()) {
        form->activate();
    }
    own->adjustSize();
    // Over its opener, but never off the screen, and never under the microphone window or the other floating
    // windows, which stand above it.
    WindowPlacement::placeFocusWindow(own, opener);
}

void ChangePasswordViewController::closeOwnWindow()
{
    // Closes the top-level window, not only this widget. When the window was opened from the menu,
    // WA_DeleteOnClose makes this close delete the controller.
    window()->close();
}
