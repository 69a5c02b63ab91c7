/*
 * Locates shipped files using only the binary's folder: first that folder itself, then its cleaned
 * ../lib/quillmarsh. find returns the first match that is a file; expectedPath always names the
 * first folder.
 */
#include "platform/linux/ProgramFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QStringList folders()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    return {programFolder, QDir::cleanPath(programFolder + QStringLiteral("/../lib/quillmarsh"))};
}
} // namespace

QString ProgramFiles::find(const QString& name)
{
    for (const QString& folder : folders()) {
        const QFileInfo file(QDir(folder).filePath(name));
        // A folder carrying the name does not count, and the search goes on.
        if (file.isFile()) {
            return file.absoluteFilePath();
        }
    }
    return QString();
}

QString ProgramFiles::expectedPath(const QString& name)
{
    return QDir(folders().constFirst()).filePath(name);
}
