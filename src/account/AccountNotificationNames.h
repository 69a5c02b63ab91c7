#pragma once

#include <QString>

// Notifications of the sign-in and account windows, posted on NotificationCenter::shared() with no sender.
namespace AccountNotificationNames {
// The sign-in window opened the change-password window because the service demands a new password.
// user info: changeRequired (bool)
inline const QString isChangeRequired = QStringLiteral("isChangeRequired");
} // namespace AccountNotificationNames

namespace AccountNotificationUserInfoKeys {
inline const QString changeRequired = QStringLiteral("changeRequired");
} // namespace AccountNotificationUserInfoKeys
