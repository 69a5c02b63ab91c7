#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One account of the stand-in. The JSON form (a list of these objects is an accounts file):
//   {"user": "dr.smith", "password": "Secret-123", "passwordStrength": "strong", "enabled": true,
//    "changeRequired": false, "expired": false, "loginError": "", "userId": "u-1",
//    "properties": {"topicEngine": "General Medicine"}}
// Only "user" and "password" are required.
struct StandInAccount
{
    QString user;
    QString password;
    QString passwordStrength = QStringLiteral("strong"); // "weak", "medium" or "strong"
    bool enabled = true;                                 // shown as the account property "enabled" ("true"/"false")
    bool changeRequired = false;                         // sign-in answers 403 PasswordChangeRequiredException
    bool expired = false;                                // sign-in answers 403 PasswordExpiredException
    QString loginError;                                  // when set, sign-in answers 403 with this exception name
    QString userId;                                      // made from the user name when empty
    QJsonObject properties;                              // further account properties; they win over the computed ones

    QJsonObject toJson() const;
    static std::optional<StandInAccount> fromJson(const QJsonObject& object, QString* error);
    // Reads a JSON list of accounts; nothing when any entry is wrong.
    static std::optional<QList<StandInAccount>> listFromJson(const QByteArray& json, QString* error);
};
