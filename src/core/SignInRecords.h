#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The service's answer to the sign-in check, decoded strictly: a required key must be present and not null, every
// present key must have its JSON type, and one failure anywhere fails the whole reply. Keys not listed are ignored.
// Field names are the JSON keys (login_flags is read from "login-flags").
//
// Every fromJson takes an optional `error` that receives a description of the first failure, for the log.

struct UserRoles
{
    std::optional<QString> dictation;
    std::optional<QString> customeradmin;
    std::optional<QString> matching;

    static std::optional<UserRoles> fromJson(const QJsonObject& json, QString* error = nullptr);
    QJsonObject toJson() const;
    bool operator==(const UserRoles&) const = default;
};

struct Credential
{
    QString password_strength;
    QString expiration_millis;
    QString expiration_notification_days;

    static std::optional<Credential> fromJson(const QJsonObject& json, QString* error = nullptr);
    QJsonObject toJson() const;
    bool operator==(const Credential&) const = default;
};

struct LoginFlags
{
    bool accepted_eula = false;
    bool accepted_voice_eula = false;
    QStringList eulas;
    bool password_change_required = false;
    bool settings_initialized = false;
    std::optional<QString> mfa_url;

    static std::optional<LoginFlags> fromJson(const QJsonObject& json, QString* error = nullptr);
    QJsonObject toJson() const;
    bool operator==(const LoginFlags&) const = default;
};

struct Children
{
    QString name;
    QString id;
    QString identifier;
    bool enabled = false;
    QString level;
    qint32 creationDateTimestamp = 0;

    static std::optional<Children> fromJson(const QJsonObject& json, QString* error = nullptr);
    QJsonObject toJson() const;
    bool operator==(const Children&) const = default;
};

struct Organizations
{
    QString name;
    QString id;
    QString identifier;
    bool enabled = false;
    QString level;
    qint32 creationTimestamp = 0;
    std::optional<QList<Children>> children;
    std::optional<QStringList> parent;

    static std::optional<Organizations> fromJson(const QJsonObject& json, QString* error = nullptr);
    QJsonObject toJson() const;
    bool operator==(const Organizations&) const = default;
};

struct LoginCodable
{
    QString error_text;
    UserRoles user_roles;
    QString user_id;
    QString compatible_version;
    QString server_current_millis;
    Credential credential;
    std::optional<LoginFlags> login_flags;
    std::optional<Organizations> organizations;

    // The reply body as received: anything but one JSON object fails.
    static std::optional<LoginCodable> fromJson(const QByteArray& body, QString* error = nullptr);
    static std::optional<LoginCodable> fromJson(const QJsonObject& json, QString* error = nullptr);
    QJsonObject toJson() const;
    bool operator==(const LoginCodable&) const = default;
};
