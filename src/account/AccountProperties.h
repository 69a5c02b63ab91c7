#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// The account's properties as the service returns them. Every field is optional text; a member that is present
// with a value other than a string or null fails the whole record. Members not listed are ignored.
struct AccountProperties
{
    std::optional<QString> lastLogin;
    std::optional<QString> plan;
    // Display name of the account's speech topic.
    std::optional<QString> topicEngine;
    // The sign-in finishes only when this is exactly "true".
    std::optional<QString> enabled;

    // The reply body as received: anything but one JSON object of this shape fails.
    static std::optional<AccountProperties> fromJson(const QByteArray& body, QString* error = nullptr);
    static std::optional<AccountProperties> fromJson(const QJsonObject& json, QString* error = nullptr);
    QJsonObject toJson() const;

    bool operator==(const AccountProperties&) const = default;
};
