#pragma once

#include <QObject>
#include <QString>

class AppMenu;
class QAction;

// What the application menu's items do: online help and the dictation portal, the log upload, the reset of the
// window positions, the audio-debugging, test-mode and profiling toggles, and the items that open the about alert
// and the settings, change-password and shortcuts windows. The application delegate owns one for the whole run and
// binds quitting, signing out and "Check For Updates" itself, as those belong to start-up and shut-down.
class AppMenuActions : public QObject
{
    Q_OBJECT

public:
    explicit AppMenuActions(AppMenu& menu, QObject* parent = nullptr);

    void openOnlineHelp();
    void openDictationPortal();
    void uploadLogs();
    void compressAndUploadLatestLogFile();
    void resetWindowPositions();
    void enableAudioDebugging();
    void toggleWMTestMode();
    void recProfilingAction();
    // The portal address of the signed-in user (the user name as one path segment); empty when it is no URL.
    QString dictationPortalLink() const;

private:
    void connectItems();
    void toggleMenuItem(const QString& key, QAction* item);

    AppMenu& m_menu;
};
