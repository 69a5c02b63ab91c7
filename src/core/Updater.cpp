/*
 * Holds whether the updater has started, and on request shows an alert with the running version.
 */
#include "core/Updater.h"

#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "core/UserFunctionHelper.h"

Updater::Updater(bool startingUpdater, QObject* parent) : QObject(parent)
{
    // Starting at construction is the same as calling startUpdater later.
    if (startingUpdater) {
        startUpdater();
    }
}

void Updater::startUpdater()
{
    m_started = true;
}

QString Updater::checkTitle()
{
    return QStringLiteral("Check For Updates");
}

QString Updater::checkMessage()
{
    return QStringLiteral("This is Quillmarsh version %1. Quillmarsh is updated through your system's package "
                          "manager; use it to look for a newer version.")
        .arg(Bundle::infoValue(QStringLiteral("CFBundleShortVersionString")));
}

void Updater::checkForUpdates()
{
    // Before startUpdater has been called, the check does nothing: no log entry and no alert.
    if (!canCheckForUpdates()) {
        return;
    }
    LOG_INFO(QStringLiteral("Checking for updates"));
    DialogHelpers::showAlert(checkTitle(), checkMessage());
}
