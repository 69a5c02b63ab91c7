#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The running computer, as start-up found it.
struct SystemInfo
{
    QString os;           // always "major.minor.patch"
    QString computerName; // the name the system reports for this computer

    QJsonObject toJson() const;
    static std::optional<SystemInfo> fromJson(const QJsonObject& json);

    bool operator==(const SystemInfo&) const = default;
};
