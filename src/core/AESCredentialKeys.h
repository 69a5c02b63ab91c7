#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// Key and initialisation vector of the credential cipher, shared with the phone app and with programs that send
// launch links. Both are secrets: never log them.
struct AESCredentialKeys
{
    QString key; // 32 ASCII letters and digits: the AES-256 key as UTF-8 bytes
    QString iv;  // 16 ASCII letters and digits: the CBC vector as UTF-8 bytes

    QJsonObject toJson() const;
    static std::optional<AESCredentialKeys> fromJson(const QJsonObject& json);

    bool operator==(const AESCredentialKeys&) const = default;
};
