#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <optional>

// The brand's fixed texts and web addresses.
struct AppEnvironmentVars
{
    QUrl supportURL;
    QString dictationPortalURL;
    QString helpMenuLabel;
    QString aboutMenuLabel;
    QString hideAppMenuLabel;
    QString quitAppMenuLabel;
    QString urlScheme;
    QString productName;

    // The one record the application uses.
    static AppEnvironmentVars standard();

    QJsonObject toJson() const;
    // None when a key is missing or not text.
    static std::optional<AppEnvironmentVars> fromJson(const QJsonObject& json);

    bool operator==(const AppEnvironmentVars&) const = default;
};
