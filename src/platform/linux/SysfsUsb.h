#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// Small readers of the sysfs tree shared by the HID backend and the audio module. The root is "/sys" on a running
// system and a fixture tree in tests.
namespace SysfsUsb {

// The start of a sysfs attribute file, at most limit bytes; empty when it cannot be read.
inline QByteArray attribute(const QString& path, qint64 limit = 256)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.read(limit);
}

inline QString textAttribute(const QString& path)
{
    return QString::fromUtf8(attribute(path)).trimmed();
}

// The USB device that the sysfs device at `device` (resolved, e.g. a HID interface or a sound card's interface)
// belongs to: the nearest directory above it, or itself, that has "busnum" and "devpath"; "" when it is not on
// USB.
inline QString deviceOf(const QString& device, const QString& sysfsRoot)
{
    const QString root = QFileInfo(sysfsRoot).canonicalFilePath();
    QDir dir(device);
    do {
        if (QFileInfo::exists(dir.filePath(QStringLiteral("busnum"))) &&
            QFileInfo::exists(dir.filePath(QStringLiteral("devpath")))) {
            return dir.absolutePath();
        }
    } while (dir.cdUp() && dir.absolutePath() != root && !dir.isRoot());
    return {};
}

// The resolved device directory of a class device, e.g. "class/hidraw/hidraw3"; "" when there is none.
inline QString classDevice(const QString& sysfsRoot, const QString& classEntry)
{
    return QFileInfo(sysfsRoot + QLatin1Char('/') + classEntry + QStringLiteral("/device")).canonicalFilePath();
}

} // namespace SysfsUsb
