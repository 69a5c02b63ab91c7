#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringView>
#include <QVariantMap>

// Takes the password out of a message before the message is logged.
class MaskPassword
{
public:
    MaskPassword() = delete;

    // What the password becomes in a logged message.
    static QString mask();
    // The one member logged instead of a message whose password cannot be found.
    static QString unableToMaskKey();

    // Names of members that hold a secret: any with "password", "ecreds" or "authorization" in it (any letter case),
    // except the password-strength rule ("passwordStrength", "password_strength").
    static bool isSecretName(QStringView name);

    // The message with "params"."authorization", and every other member of a secret name at any depth, replaced by
    // mask(); everything else unchanged. A message without a map "params" holding "authorization" gives
    // {unableToMaskKey(): ""} so that none of it is logged.
    static QVariantMap maskPassword(const QVariantMap& message);
    static QJsonObject maskPassword(const QJsonObject& message);
};
