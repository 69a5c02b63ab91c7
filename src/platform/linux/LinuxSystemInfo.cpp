#include "platform/linux/LinuxSystemInfo.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <QVersionNumber>

QString LinuxSystemInfo::osVersion() const
{
    // The service expects "major.minor.patch"; the kernel version is the one that always has that shape here.
    const QString kernel = QSysInfo::kernelVersion();
    const auto match = QRegularExpression(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?")).match(kernel);
    if (!match.hasMatch()) {
        return QStringLiteral("0.0.0");
    }
    auto part = [&](int i) { return match.captured(i).isEmpty() ? QStringLiteral("0") : match.captured(i); };
    return part(1) + QLatin1Char('.') + part(2) + QLatin1Char('.') + part(3);
}

QString LinuxSystemInfo::computerName() const
{
    return QSysInfo::machineHostName();
}
