#pragma once

#include <QString>

#include "platform/Facility.h"

class QWidget;

// Alerts, confirmations, toasts and popups. Modal calls run a nested event loop, so
// code after them must re-check its state.
class Dialogs : public Facility
{
public:
    struct Transient
    {
        QString text;
        int seconds = 2;
        int width = 350;
        int height = 26;
        double fontSize = 12.0;
    };

    // Where a modal dialog stands among the windows; a floating one stays above ordinary windows.
    enum class WindowLevel { Normal, Floating };

    // A modal alert with one "OK" button: the title is its main text, the message its informative text.
    virtual void showAlert(const QString& title, const QString& message, WindowLevel level) = 0;
    // The same alert with a link under the message, in a field from which it can be selected and copied.
    virtual void showLinkAlert(const QString& title, const QString& message, const QString& link,
                               WindowLevel level) = 0;
    // A modal warning with two buttons; true when the user chose the first button.
    virtual bool confirm(const QString& message, const QString& firstButton, const QString& secondButton,
                         WindowLevel level) = 0;
    // A toast at the lower right of the view that fades out after whole seconds.
    virtual void showToast(QWidget* view, const Transient& toast) = 0;
    // A transient popup beside the view's right edge, closed after whole seconds.
    virtual void showPopup(QWidget* view, const Transient& popup) = 0;
};
