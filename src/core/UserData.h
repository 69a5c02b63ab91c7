#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The signed-in account. A value: readers get a copy, writers replace the whole record.
struct UserData
{
    QString userName;
    std::optional<QString> password;
    std::optional<QString> passwordStrength;

    // Keys equal the field names; an absent optional field is left out.
    QJsonObject toJson() const;
    // None when a key has the wrong type or "userName" is missing.
    static std::optional<UserData> fromJson(const QJsonObject& json);

    bool operator==(const UserData&) const = default;
};
