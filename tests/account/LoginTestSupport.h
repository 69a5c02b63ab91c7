#pragma once

#include <QApplication>
#include <QWidget>

#include "core/SignInRecords.h"

// Small pieces the sign-in tests share.
namespace LoginTestSupport {

// A sign-in reply record with the given exception name and strength requirement.
inline LoginCodable signInRecord(const QString& errorText = QString(),
                                 const QString& passwordStrength = QStringLiteral("strong"))
{
    LoginCodable record;
    record.error_text = errorText;
    record.user_id = QStringLiteral("u-1");
    record.compatible_version = QStringLiteral("4.2.0");
    record.server_current_millis = QStringLiteral("1700000000000");
    record.credential.password_strength = passwordStrength;
    record.credential.expiration_millis = QStringLiteral("1800000000000");
    record.credential.expiration_notification_days = QStringLiteral("14");
    return record;
}

// The visible top-level windows with that object name.
inline QWidgetList visibleWindows(const QString& objectName)
{
    QWidgetList out;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->objectName() == objectName) {
            out.append(window);
        }
    }
    return out;
}

// Closes every window a test left open and lets the self-deleting ones go.
inline void closeAllWindows()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            window->close();
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace LoginTestSupport
