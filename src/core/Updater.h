#pragma once

#include <QObject>

// The application's software-update controller. Quillmarsh on Linux is installed and updated by the system's
// package manager, so there is no feed of our own to poll and nothing to download: the updater only tells the user
// which version runs and where updates come from. It keeps the shape of an update controller (started at creation,
// one check action for the "Check For Updates" item) so that a platform with its own update framework can fill it.
class Updater : public QObject
{
    Q_OBJECT

public:
    explicit Updater(bool startingUpdater, QObject* parent = nullptr);

    void startUpdater();
    bool isStarted() const { return m_started; }
    // Only a started updater checks.
    bool canCheckForUpdates() const { return m_started; }

    // The action of the "Check For Updates" item: an alert with the running version and where updates come from.
    void checkForUpdates();

    static QString checkTitle();
    static QString checkMessage();

private:
    bool m_started = false;
};
