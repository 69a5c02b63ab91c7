#include "platform/linux/SysfsHidDevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QByteArray readFile(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.read(limit);
}

} // namespace

SysfsHidDevice SysfsHidDevice::read(const QString& devnode, const QString& sysfsRoot)
{
    SysfsHidDevice result;
    const QString node = QFileInfo(devnode).fileName();
    if (!node.startsWith(QLatin1String("hidraw"))) {
        return result;
    }
    const QString hidDevice =
        QFileInfo(sysfsRoot + QStringLiteral("/class/hidraw/") + node + QStringLiteral("/device")).canonicalFilePath();
    if (hidDevice.isEmpty()) {
        return result;
    }
    // A report descriptor is at most 4096 bytes (HID_MAX_DESCRIPTOR_SIZE).
    const QByteArray descriptor = readFile(hidDevice + QStringLiteral("/report_descriptor"), 4096);
    if (!descriptor.isEmpty()) {
        result.descriptor = HidReportDescriptor::parse(descriptor);
    }

    const QString root = QFileInfo(sysfsRoot).canonicalFilePath();
    QDir dir(hidDevice);
    while (dir.cdUp() && dir.absolutePath() != root && !dir.isRoot()) {
        const QString busnum = QString::fromLatin1(readFile(dir.filePath(QStringLiteral("busnum")), 16)).trimmed();
        const QString devpath = QString::fromLatin1(readFile(dir.filePath(QStringLiteral("devpath")), 64)).trimmed();
        if (!busnum.isEmpty() && !devpath.isEmpty()) {
            result.locationId = busnum + QLatin1Char('-') + devpath;
            return result;
        }
    }
    result.locationId = QFileInfo(hidDevice).fileName();
    return result;
}
