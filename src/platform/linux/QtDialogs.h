#pragma once

#include <QMessageBox>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "platform/Dialogs.h"

// Dialogs drawn with Qt Widgets. Delayed work (fading a toast, closing a popup) goes through the platform's
// Scheduler, so it follows the same clock as the rest of the program.
class QtDialogs : public Dialogs
{
public:
    // How long a toast takes to fade out once its time is up; the container is removed when this has passed.
    static constexpr double kFadeSeconds = 0.5;
    // Room between a popup and the view it stands beside.
    static constexpr int kPopupGap = 8;

    void showAlert(const QString& title, const QString& message, WindowLevel level) override;
    // The link stands in a read-only field that has the keyboard with the link selected, so Ctrl+C copies it at
    // once; Return still presses "OK".
    void showLinkAlert(const QString& title, const QString& message, const QString& link, WindowLevel level) override;
    bool confirm(const QString& message, const QString& firstButton, const QString& secondButton,
                 WindowLevel level) override;
    void showToast(QWidget* view, const Transient& toast) override;
    void showPopup(QWidget* view, const Transient& popup) override;

    // The platform's icon for an alert of that title: an error, a warning, or else information.
    static QMessageBox::Icon alertIcon(const QString& title);

    // Where a popup of `size` goes beside a view: right of it and centred on it, or left of it when the right has
    // no room; always inside the screen's available area (when one is known).
    static QPoint popupPosition(const QRect& viewOnScreen, const QSize& size, const QRect& available);
};
