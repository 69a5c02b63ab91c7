/*
 * Forwards each DialogHelpers call to the dialogs of the current platform, and fixes every modal
 * alert and confirmation at the floating window level.
 */
#include "core/DialogHelpers.h"

#include "platform/Platform.h"

void DialogHelpers::showAlert(const QString& title, const QString& message)
{
    Platform::current().dialogs().showAlert(title, message, Dialogs::WindowLevel::Floating);
}

void DialogHelpers::showLinkAlert(const QString& title, const QString& message, const QString& link)
{
    Platform::current().dialogs().showLinkAlert(title, message, link, Dialogs::WindowLevel::Floating);
}

bool DialogHelpers::confirm(const QString& message, const QString& firstButton, const QString& secondButton)
{
    // The platform's answer is returned unchanged.
    return Platform::current().dialogs().confirm(message, firstButton, secondButton, Dialogs::WindowLevel::Floating);
}

void DialogHelpers::showNotification(QWidget* view, const QString& text, int seconds, int width, int height,
                                     double fontSize)
{
    // The loose parameters are packed into one Dialogs::Transient value; the toast and the popup
    // differ only in which platform call receives it.
    Platform::current().dialogs().showToast(view, Dialogs::Transient{text, seconds, width, height, fontSize});
}

void DialogHelpers::showPopupMessage(QWidget* view, const QString& text, int seconds, int width, int height,
                                     double fontSize)
{
    Platform::current().dialogs().showPopup(view, Dialogs::Transient{text, seconds, width, height, fontSize});
}
