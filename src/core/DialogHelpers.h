#pragma once

#include <QString>

class QWidget;

// The one way windows report to the user: modal alerts and confirmations, and short-lived toasts and popups.
// Main thread only.
class DialogHelpers
{
public:
    DialogHelpers() = delete;

    // Modal, floating above other windows; returns once the user has pressed "OK". Code after it re-checks its
    // state, since other work runs while the alert is up.
    static void showAlert(const QString& title, const QString& message);
    // The same alert with a link the user can select and copy, for when it could not be opened for them.
    static void showLinkAlert(const QString& title, const QString& message, const QString& link);
    // Modal warning with two buttons, floating; true when the first button was pressed.
    static bool confirm(const QString& message, const QString& firstButton, const QString& secondButton);
    // "✅ " and the text at the lower right of the view, fading out after `seconds` whole seconds. Returns at once.
    static void showNotification(QWidget* view, const QString& text, int seconds = 1, int width = 350, int height = 26,
                                 double fontSize = 12.0);
    // The text centred on white in a green frame beside the view's right edge, closed after `seconds` whole
    // seconds. Returns at once.
    static void showPopupMessage(QWidget* view, const QString& text, int seconds = 2, int width = 175, int height = 50,
                                 double fontSize = 16.0);
};
