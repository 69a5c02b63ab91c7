#pragma once

#include <QString>
#include <QVariantMap>

// The one-field records the recovery resource takes, each sent as a form (in the query or as the body).

struct UserEmail
{
    QString email;
    QVariantMap toForm() const { return {{QStringLiteral("email"), email}}; }
};

struct Username
{
    QString username;
    QVariantMap toForm() const { return {{QStringLiteral("username"), username}}; }
};
