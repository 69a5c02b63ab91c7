#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>

#include "platform/Dialogs.h"

// Records every dialog and answers confirmations from a queue (the first button when the queue is empty).
class FakeDialogs : public Dialogs
{
public:
    struct Alert
    {
        QString title;
        QString message;
        WindowLevel level = WindowLevel::Normal;
        // The link of a link alert; empty for a plain one.
        QString link;
    };
    struct Confirm
    {
        QString message;
        QString firstButton;
        QString secondButton;
        WindowLevel level = WindowLevel::Normal;
    };
    struct Shown
    {
        QPointer<QWidget> view;
        Transient transient;
    };

    void showAlert(const QString& title, const QString& message, WindowLevel level) override
    {
        alerts.append({title, message, level, QString()});
        if (onAlert) {
            onAlert(alerts.last());
        }
    }
    void showLinkAlert(const QString& title, const QString& message, const QString& link, WindowLevel level) override
    {
        alerts.append({title, message, level, link});
        if (onAlert) {
            onAlert(alerts.last());
        }
    }
    bool confirm(const QString& message, const QString& firstButton, const QString& secondButton,
                 WindowLevel level) override
    {
        confirms.append({message, firstButton, secondButton, level});
        if (onConfirm) {
            onConfirm(confirms.last());
        }
        if (confirmAnswers.empty()) {
            return true;
        }
        const bool answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    void showToast(QWidget* view, const Transient& toast) override { toasts.append({view, toast}); }
    void showPopup(QWidget* view, const Transient& popup) override { popups.append({view, popup}); }

    void reset()
    {
        alerts.clear();
        confirms.clear();
        toasts.clear();
        popups.clear();
        confirmAnswers.clear();
    }

    QList<Alert> alerts;
    QList<Confirm> confirms;
    QList<Shown> toasts;
    QList<Shown> popups;
    std::deque<bool> confirmAnswers;
    // Lets a test act while the "modal" alert would be up.
    std::function<void(const Alert&)> onAlert;
    // Lets a test act while the "modal" confirmation would be up.
    std::function<void(const Confirm&)> onConfirm;
};
