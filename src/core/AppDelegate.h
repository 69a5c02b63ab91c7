#pragma once

#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/AppMenuActions.h"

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
    // The longest quit waits, before its steps, for the words of a dictation whose audio has ended (its final
    // text, its paste), and how often it looks.
    static constexpr double pendingWordsWaitLimit = 3.0;
    static constexpr double pendingWordsPollInterval = 0.05;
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
    // The quit steps. `finished` runs once they are done and the phone deregistration, if one was sent, has
    // answered or the wait limit has passed.
    void applicationWillTerminate(std::function<void()> finished = {});
    // Tells quitting whether words of a dictation are still on their way; set by the microphone window while it
    // lives (empty: none).
    void setPendingWordsCheck(std::function<bool()> check) { m_pendingWordsCheck = std::move(check); }
    // Set by the same window: `atQuit` runs when quitting begins (a recording still running ends as a release
    // would), `atLimit` when the wait for words has reached its bound (the words not delivered are kept, not
    // dropped).
    void setPendingWordsHandlers(std::function<void()> atQuit, std::function<void()> atLimit)
    {
        m_wordsAtQuit = std::move(atQuit);
        m_wordsAtLimit = std::move(atLimit);
    }
    // Runs `next` once the words of every dictation released so far have gone where they belong, or the wait
    // limit has passed; before any window closes, so that words for the scratch pad still land in it.
    void whenWordsDelivered(std::function<void()> next);
    // Asks the application to quit: runs the quit steps, then ends the process with status 0. Quit requests made
    // while quitting are ignored.
    void terminate();
    bool isTerminating() const { return m_terminating; }
    // A quit that nobody is there to answer (the session ending, a shutdown, `kill`): the same steps as terminate(),
    // but no window asks a question on the way; a window holding unsaved text keeps it where it outlives the
    // program instead (isQuittingUnattended() tells it).
    void terminateUnattended();
    bool isQuittingUnattended() const { return m_quittingUnattended; }

    // A launch link, from the command line or from a later start.
    void handleGetURLEvent(const QString& link);
    // A later start without a link: brings the running instance's windows (the microphone window, or else the
    // sign-in or set-up window) to the front.
    void showRunningInstance();
    // Shows the microphone window when a later start asks for it; set by that window while it lives.
    void setMainWindowPresenter(std::function<void()> presenter);
    void showLoginWindow(bool launchedViaURL);
    void showSetup();
    // Closes every window of the application.
    void dismissCurrent();
    void sleepListener(SleepEvent event);
    void cleanAudioDebuggingFiles();
    // Clears the signed-in state and starts a new instance that will not sign in by itself, then quits.
    void signOut();
    // After the service refused the stored credentials: clears the signed-in state and quits without relaunch.
    void forceLogout();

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
    // Closes every visible top-level window; returns how many there were.
    static int closeAllWindows();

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
    void runQuitSteps(std::function<void()> finished);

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
    bool m_terminating = false;
    bool m_quittingUnattended = false;
    std::function<void(bool)> m_wmTestModeState;
    std::function<void(int)> m_processExit;
    std::function<void()> m_mainWindowPresenter;
    std::function<bool()> m_pendingWordsCheck;
    std::function<void()> m_wordsAtQuit;
    std::function<void()> m_wordsAtLimit;
};
