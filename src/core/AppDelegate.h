#pragma once

#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/AppMenuActions.h"
#include "core/ProgramEnd.h"

class AppMenu;
class QAction;
class SingleInstance;
class Updater;

// The application delegate: the start-up order, launch links, sleep / wake / lock observers, the quit clean-up,
// sign-out with relaunch and the forced logout. The actions of the application menu are its AppMenuActions'; the
// delegate answers for them by name. One lives for the whole run; everything here runs on the main thread.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    using LaunchParams = QMap<QString, QString>;

    // What start-up and quit need of the phone-microphone client, which lives in a library above this one. Empty
    // hooks leave this computer without a destination id and quit without deregistering.
    struct WirelessClientHooks
    {
        // Makes sure this computer has its destination id.
        std::function<void()> generateDestinationId;
        // Removes this computer as a phone-event destination; `completion` runs once the service answered (not
        // after a failure).
        std::function<void(std::function<void()> completion)> deregisterDestination;
    };

    enum class SleepEvent { willSleep, didWake, other };

    // Marks a process started by sign-out or by the set-up window: the old process may still be quitting.
    static inline const QString relaunchedArgument = QStringLiteral("--relaunched");
    static constexpr double relaunchDelay = 1.0;
    // The longest quit waits for the phone deregistration's answer.
    static constexpr double deregistrationWaitLimit = 2.0;
    // The longest quit waits, before its steps, for the words of a dictation whose audio has ended.
    static constexpr double pendingWordsWaitLimit = ProgramEnd::wordsWaitLimit;
    static constexpr QSize loginWindowSize{700, 350};
    static constexpr QSize setupWindowSize{900, 500};
    static inline const QString settingsNotSavedTitle = QStringLiteral("Settings Not Saved");

    explicit AppDelegate(QObject* parent = nullptr);
    explicit AppDelegate(WirelessClientHooks wireless, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The application's delegate, or null when none lives.
    static AppDelegate* shared();

    // --- start-up and shut-down ---
    // Logger, cipher keys; the program no longer quits when its last window closes (windows are swapped).
    void applicationWillFinishLaunching();
    // The set-up window alone when input cannot be synthesised; otherwise the services, the settings, the
    // observers and the sign-in window.
    void applicationDidFinishLaunching();
    // The quit clean-up (signed-in state unless remembered, the phone deregistration, the audio-debugging
    // recordings). `finished` runs once it is done and the deregistration, if one was sent, has answered or the wait
    // limit has passed. Every way out runs it through the program's end.
    void applicationWillTerminate(std::function<void()> finished = {});
    // The one way out that every quit, sign-out and logout takes; the microphone window gives it its words.
    ProgramEnd& programEnd() const { return *m_end; }
    // Quit: waits for the words still on their way, asks the scratch pad's question, keeps what did not go out,
    // closes every window, runs the quit clean-up, then ends the process with status 0. Cancel on the question
    // undoes it. Quit requests made while quitting are ignored.
    void terminate();
    bool isTerminating() const;
    // A quit that nobody is there to answer (the session ending, a shutdown, `kill`): the same steps as terminate(),
    // but no window asks a question on the way; a window holding unsaved text keeps it where it outlives the
    // program instead (isQuittingUnattended() tells it). Also turns a quit under way unattended.
    void terminateUnattended();
    bool isQuittingUnattended() const;

    // A launch link, from the command line or from a later start.
    void handleGetURLEvent(const QString& link);
    // A later start without a link: brings the running instance's windows (the microphone window, or else the
    // sign-in or set-up window) to the front.
    void showRunningInstance();
    // Shows the microphone window when a later start asks for it; set by that window while it lives.
    void setMainWindowPresenter(std::function<void()> presenter);
    void showLoginWindow(bool launchedViaURL);
    void showSetup();
    // Closes every window of the application; false when one of them stayed open at the user's answer.
    bool dismissCurrent();
    void sleepListener(SleepEvent event);
    void cleanAudioDebuggingFiles();
    // The quit's steps, then the signed-in state cleared and a new instance started that will not sign in by
    // itself. Cancel on the scratch pad's question stops it before anything changed.
    void signOut();
    // After the service refused the stored credentials: clears the signed-in state and quits without relaunch and
    // without a question; `notice`, if any, is shown once the last words are out.
    void forceLogout(const std::optional<ProgramEnd::Notice>& notice = std::nullopt);

    // Start-up's settings step: migrates older keys, sets the test-mode menu item's check mark from wmTestMode and
    // points audioDebugDirectory at the log folder.
    void setUserDefaults();
    // Turns the keys of older versions into today's settings and removes them.
    void cleanupOldSettings();
    // Also receives the check-mark state of the test-mode menu item (WMTestModeState) when the settings are set up.
    void setWMTestModeStateHandler(std::function<void(bool on)> handler);

    // --- application menu actions (carried out by the delegate's AppMenuActions) ---
    void openOnlineHelp() { m_menuActions->openOnlineHelp(); }
    void openDictationPortal() { m_menuActions->openDictationPortal(); }
    void uploadLogs() { m_menuActions->uploadLogs(); }
    void compressAndUploadLatestLogFile() { m_menuActions->compressAndUploadLatestLogFile(); }
    void resetWindowPositions() { m_menuActions->resetWindowPositions(); }
    void enableAudioDebugging() { m_menuActions->enableAudioDebugging(); }
    void toggleWMTestMode() { m_menuActions->toggleWMTestMode(); }
    void recProfilingAction() { m_menuActions->recProfilingAction(); }
    // The portal address of the signed-in user (the user name as one path segment); empty when it is no URL.
    QString dictationPortalLink() const { return m_menuActions->dictationPortalLink(); }

    // --- state ---
    QString URLScheme() const { return m_URLScheme; }
    bool appLaunchedViaURL() const { return m_appLaunchedViaURL; }
    bool appRunning() const { return m_appRunning; }
    const LaunchParams& launchParams() const { return m_launchParams; }
    QString uriLaunchString() const { return m_uriLaunchString; }
    Updater& updaterController() const { return *m_updaterController; }
    AppMenu& mainMenu() const { return *m_mainMenu; }

    // How the process ends once quitting is done; QCoreApplication::exit by default. Tests record it instead.
    void setProcessExit(std::function<void(int status)> processExit);

    // --- the single instance ---
    struct LaunchArguments
    {
        bool relaunched = false;
        // The launch link, or empty.
        QString link;
    };
    // What a launch link carries. Not ours: no URL, or another scheme than `scheme` (compared without regard to
    // case). Its parameters are the query's name=value pairs, split after percent-decoding; a later pair of the same
    // name wins, and a piece without exactly one "=" is skipped.
    struct LaunchLink
    {
        bool ours = false;
        bool hasQuery = false;
        LaunchParams params;
    };
    static LaunchLink parseLaunchLink(const QString& link, const QString& scheme);
    // The program's arguments without the program itself.
    static LaunchArguments parseLaunchArguments(const QStringList& arguments);
    // True when this process goes on as the instance. Otherwise its link went to the running instance and the
    // process ends. A relaunched process first waits (bounded, `pauseMs` between tries) for the process that
    // started it to finish quitting, instead of handing its link to a process that is going away.
    static bool becomeInstance(const LaunchArguments& launch, SingleInstance& instance,
                               const std::function<void(int milliseconds)>& pauseMs);
    static constexpr int relaunchWaitMs = 5000;
    static constexpr int relaunchPollMs = 100;

    // Names of the parameters only: the values carry encrypted credentials.
    static QString describeParams(const LaunchParams& params);
    // Closes every visible top-level window, those that ask before closing first. Stops at the first window that
    // stays open at the user's answer, leaving the others open too; returns whether every window closed.
    static bool closeAllWindows();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectMenuActions();
    // Settings faults go to the log; a settings file that cannot be written is also told to the user, once.
    void reportSettingsFaults();
    void addSleepAndLockObservers();
    void presentWindow(QWidget* content, QSize contentSize, const QString& frameAutosaveName);
    void clearSignedInState();
    void finishProcess(int status);
    void relaunchAfterSignOut();

    WirelessClientHooks m_wireless;
    Updater* m_updaterController = nullptr;
    std::unique_ptr<AppMenu> m_mainMenu;
    // Declared after the menu, so that it goes first.
    std::unique_ptr<AppMenuActions> m_menuActions;
    QString m_URLScheme = QStringLiteral("qmx");
    bool m_appLaunchedViaURL = false;
    bool m_appRunning = false;
    LaunchParams m_launchParams;
    QString m_uriLaunchString;
    std::function<void(bool)> m_wmTestModeState;
    std::function<void(int)> m_processExit;
    std::function<void()> m_mainWindowPresenter;
    std::unique_ptr<ProgramEnd> m_end;
};
