/*
 * Redirects the home, XDG and temporary-file locations into one temporary folder for the test
 * process.
 */
#include "TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

bool usePrivateHome(const QTemporaryDir& home)
{
    if (!home.isValid()) {
        return false;
    }
    const QByteArray root = home.path().toUtf8();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/.config");
    qputenv("XDG_DATA_HOME", root + "/.local/share");
    qputenv("XDG_CACHE_HOME", root + "/.cache");
    qputenv("TMPDIR", root + "/tmp");
    // Made here because TMPDIR must name an existing folder before temporary files are created.
    QDir().mkpath(home.path() + QStringLiteral("/tmp"));
    return true;
}
