/*
 * Finds the per-user locations the program writes to from Qt's standard paths, and sets owner-only
 * permissions on folders and files that hold user data. The temporary folder is the only result
 * kept between calls.
 */
#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

namespace Paths {

QString libraryFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString logFolder()
{
    const QString library = libraryFolder();
    // An empty data location gives an empty log folder, not a path rooted at "/Logs".
    return library.isEmpty() ? QString() : library + QStringLiteral("/Logs/Quillmarsh");
}

QString settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quillmarsh/settings.json");
}

QString privateTempFolder()
{
    static std::unique_ptr<QTemporaryDir> dir;
    // A folder that failed to be created is tried again, so a later call can still succeed.
    if (!dir || !dir->isValid()) {
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillmarsh-XXXXXX"));
        if (dir->isValid()) {
            QFile::setPermissions(dir->path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    }
    return dir->isValid() ? dir->path() : QString();
}

bool ensurePrivateFolder(const QString& path)
{
    // mkpath also succeeds when the folder already exists, so an existing folder is tightened to
    // 0700 as well.
    if (path.isEmpty() || !QDir().mkpath(path)) {
        return false;
    }
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool makePrivateFile(const QString& path)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace Paths
