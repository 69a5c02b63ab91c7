#include "core/AppDelegate.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/AppEnvironmentVars.h"
#include "core/AppMenu.h"
#include "core/AppMenuActions.h"
#include "core/BaseVC.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/KeyBoardManager.h"
#include "core/Log.h"
#include "core/LoggerSetup.h"
#include "core/NetworkMonitor.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "core/Paths.h"
#include "core/SettingsKeys.h"
#include "core/SetupViewController.h"
#include "core/Updater.h"
#include "core/UserDefaults.h"
#include "core/UserFunctionHelper.h"
#include "core/WindowFactory.h"
#include "core/WindowPositions.h"
#include "platform/Platform.h"

namespace {

QPointer<AppDelegate>& currentDelegate()
{
    static QPointer<AppDelegate> delegate;
    return delegate;
}

// A few start-up and menu notices go to standard output, not to the log.
void printLine(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Old hot-key names become the values of today's settings. A name the table does not know leaves the setting as
// it is (its default on an installation that still has the old key): the value 0 would make the plain "A" key,
// whose virtual key code is 0, a hot key.
void migrateHotKey(UserDefaults& store, const QString& oldKey, const DefaultsKey<quint64>& newKey)
{
    const std::optional<QString> name = store.string(oldKey);
    if (!name) {
        return;
    }
    const quint64 value = KeyBoardManager::getHotKeyCodes(*name);
    if (value != 0) {
        Defaults::set(newKey, value, store);
    } else {
        LOG_INFO(
            QStringLiteral("Old hot key setting %1 names no known hot key; keeping %2").arg(oldKey, newKey.name()));
    }
    store.remove(oldKey);
}

// The application's windows on screen (menus, tool tips and other popups are not windows of their own).
QList<QPointer<QWidget>> openWindows()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (widget->isVisible() && (type == Qt::Window || type == Qt::Dialog)) {
            windows.append(widget);
        }
    }
    return windows;
}

// The title bar's close button does what the window's own Close button does (quit, for the sign-in window): a window
// simply closed would leave the program running with nothing to reach it by. Also remembers where the window stood
// under its autosave name, so that it opens there again instead of centred.
class HostWindowFilter : public QObject
{
public:
    HostWindowFilter(QWidget* window, const QString& name)
        : QObject(window), m_window(window), m_key(QStringLiteral("NSWindow Frame ") + name)
    {
        window->installEventFilter(this);
    }

    // Moves the window to its saved place, kept on a screen. False when nothing was saved.
    bool restore()
    {
        const std::optional<QString> saved = UserDefaults::standard().string(m_key);
        if (!saved) {
            return false;
        }
        const QStringList parts = saved->split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != 4) {
            return false;
        }
        bool okX = false;
        bool okY = false;
        const int x = parts.at(0).toInt(&okX);
        const int y = parts.at(1).toInt(&okY);
        if (!okX || !okY) {
            return false;
        }
        QList<QRect> areas;
        for (const QScreen* screen : QGuiApplication::screens()) {
            areas.append(screen->availableGeometry());
        }
        m_window->move(WindowPositions::keepOnScreen(QRect(QPoint(x, y), m_window->size()), areas));
        return true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window) {
            return false;
        }
        if (event->type() == QEvent::Close && event->spontaneous()) {
            event->ignore();
            closeAsTheWindowDoes();
            return true;
        }
        if (event->type() == QEvent::Hide) {
            const QRect frame = m_window->frameGeometry();
            UserDefaults::standard().set(
                m_key,
                QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
        }
        return false;
    }

private:
    void closeAsTheWindowDoes()
    {
        // Once the close event is over, so that the window can close when quitting closes the windows.
        if (auto* close = m_window->findChild<QAbstractButton*>(QStringLiteral("closeButtonOutlet"))) {
            if (close->isVisible() && close->isEnabled()) {
                QMetaObject::invokeMethod(close, &QAbstractButton::click, Qt::QueuedConnection);
                return;
            }
        }
        QMetaObject::invokeMethod(
            this,
            [] {
                if (AppDelegate* delegate = AppDelegate::shared()) {
                    delegate->terminate();
                }
            },
            Qt::QueuedConnection);
    }

    QWidget* m_window;
    QString m_key;
};

} // namespace

AppDelegate::AppDelegate(QObject* parent) : AppDelegate(WirelessClientHooks{}, parent) {}

AppDelegate::AppDelegate(WirelessClientHooks wireless, QObject* parent)
    : QObject(parent), m_wireless(std::move(wireless)), m_mainMenu(std::make_unique<AppMenu>())
{
    m_updaterController = new Updater(true, this);
    if (m_wireless.generateDestinationId) {
        m_wireless.generateDestinationId();
    }
    m_menuActions = std::make_unique<AppMenuActions>(*m_mainMenu);
    ProgramEnd::Steps steps;
    steps.clearSignedInState = [this] { clearSignedInState(); };
    steps.cleanUp = [this](std::function<void()> done) { applicationWillTerminate(std::move(done)); };
    steps.relaunch = [this] { relaunchAfterSignOut(); };
    steps.exit = [this](int status) { finishProcess(status); };
    m_end = std::make_unique<ProgramEnd>(std::move(steps));
    connectMenuActions();
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
    currentDelegate() = this;
}

AppDelegate::~AppDelegate()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
}

AppDelegate* AppDelegate::shared()
{
    return currentDelegate().data();
}

void AppDelegate::setProcessExit(std::function<void(int status)> processExit)
{
    m_processExit = std::move(processExit);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // Every request to quit (the window system's, the session's, QCoreApplication::quit()) takes the quit steps.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
        terminate();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::connectMenuActions()
{
    AppMenu& menu = *m_mainMenu;
    connect(menu.signOutMenuItem(), &QAction::triggered, this, &AppDelegate::signOut);
    connect(menu.quitAppMenuItem(), &QAction::triggered, this, &AppDelegate::terminate);
    // "Check For Updates" is bound at start-up, once the process may run.
}

// ---------------------------------------------------------------------------------------------------------------
// Start-up

void AppDelegate::applicationWillFinishLaunching()
{
    LoggerSetup::configure();
    reportSettingsFaults();
    // Sign-in closes its window before the main window opens; that must not end the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    DataManager::shared().loadAESKeys();
    // Links from later starts arrive like the get-URL event; the link this process was started with is handed
    // over by main() after this step.
    QPointer<AppDelegate> self(this);
    Platform::current().singleInstance().setLinkHandler([self](const QString& link) {
        if (!self) {
            return;
        }
        if (link.isEmpty()) {
            self->showRunningInstance();
        } else {
            self->handleGetURLEvent(link);
        }
    });
}

void AppDelegate::reportSettingsFaults()
{
    UserDefaults::standard().setFaultHandler([](const UserDefaults::Fault& fault) {
        LOG_ERROR(fault.text);
        if (fault.kind != UserDefaults::Fault::Kind::unwritable) {
            return;
        }
        // Not inside the change that failed: the alert waits for the event loop.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [folder = QFileInfo(UserDefaults::standard().fileName()).absolutePath()] {
                DialogHelpers::showAlert(settingsNotSavedTitle,
                                         QStringLiteral("Quillmarsh cannot write its settings in %1. It tries "
                                                        "again with the next change and when it quits; changes it "
                                                        "cannot write by then are lost.")
                                             .arg(folder));
            },
            Qt::QueuedConnection);
    });
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (!Platform::current().inputTrust().isTrusted()) {
        showSetup();
        return;
    }
    printLine(QStringLiteral("We have accessibility set for the app"));
    NetworkMonitor::shared().startMonitoring();
    DataManager::shared().loadAppEnvironmentVars();
    DataManager::shared().loadSystemInfo();
    connect(m_mainMenu->checkForUpdatesMenuItem(), &QAction::triggered, m_updaterController, &Updater::checkForUpdates,
            Qt::UniqueConnection);
    setUserDefaults();
    addSleepAndLockObservers();

    if (m_appLaunchedViaURL) {
        LOG_DEBUG(QStringLiteral("**LAUNCH PARAMETERS**"));
        LOG_DEBUG(describeParams(m_launchParams));
        showLoginWindow(true);
    } else {
        m_appRunning = true;
        showLoginWindow(false);
    }
}

void AppDelegate::addSleepAndLockObservers()
{
    PowerEvents& events = Platform::current().powerEvents();
    if (!events.isAvailable()) {
        LOG_WARNING(QStringLiteral("Sleep, wake and screen lock events are not available: ") +
                    events.unavailableReason());
    }
    QPointer<AppDelegate> self(this);
    PowerEvents::Handlers handlers;
    handlers.willSleep = [self] {
        if (self) {
            self->sleepListener(SleepEvent::willSleep);
        }
    };
    handlers.didWake = [self] {
        if (self) {
            self->sleepListener(SleepEvent::didWake);
        }
    };
    handlers.screenLocked = [] {
        LOG_INFO(QStringLiteral("Screen Locked"));
        NotificationCenter::shared().post(NotificationNames::macGoingToSleep);
    };
    handlers.screenUnlocked = [] {
        LOG_INFO(QStringLiteral("Screen Unlocked"));
        NotificationCenter::shared().post(NotificationNames::macWakingFromSleep);
    };
    events.setHandlers(std::move(handlers));
}

void AppDelegate::sleepListener(SleepEvent event)
{
    LOG_INFO(QStringLiteral("Listening for sleep events"));
    switch (event) {
    case SleepEvent::willSleep:
        LOG_INFO(QStringLiteral("Going to sleep"));
        NotificationCenter::shared().post(NotificationNames::macGoingToSleep);
        break;
    case SleepEvent::didWake:
        LOG_INFO(QStringLiteral("Woke up"));
        NotificationCenter::shared().post(NotificationNames::macWakingFromSleep);
        break;
    case SleepEvent::other:
        LOG_INFO(QStringLiteral("Some other event other than the first two"));
        break;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Windows

void AppDelegate::showLoginWindow(bool launchedViaURL)
{
    QWidget* controller = WindowFactory::shared().makeLoginViewController(
        launchedViaURL, launchedViaURL ? m_launchParams : LaunchParams());
    presentWindow(controller, loginWindowSize, QStringLiteral("Main Window"));
    MainMenuHelper::disableMenuItems();
}

void AppDelegate::showSetup()
{
    LOG_DEBUG(QStringLiteral("Launch parameters that should be assigned to showSetupVC is: ") +
              describeParams(m_launchParams));
    auto* controller = new SetupViewController;
    controller->setLaunchParam(m_launchParams);
    controller->setUriLaunchString(m_uriLaunchString);
    presentWindow(controller, setupWindowSize, QStringLiteral("Setup"));
    MainMenuHelper::disableMenuItems();
}

void AppDelegate::presentWindow(QWidget* content, QSize contentSize, const QString& frameAutosaveName)
{
    // Titled with a close button, but without minimise or resize.
    auto* window = new QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                Qt::WindowCloseButtonHint);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(frameAutosaveName);
    window->setWindowTitle(QString());
    content->setFixedSize(contentSize);
    window->setCentralWidget(content);
    AppMenu::installMenuBar(window);
    window->adjustSize();
    window->setFixedSize(window->sizeHint());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), window->size());
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    (new HostWindowFilter(window, frameAutosaveName))->restore();
    window->show();
}

bool AppDelegate::closeAllWindows()
{
    QList<QPointer<QWidget>> windows = openWindows();
    // The windows that may be kept open go first: one kept open must find the others still there.
    std::stable_partition(windows.begin(), windows.end(), [](const QPointer<QWidget>& window) {
        const auto* view = qobject_cast<const BaseVC*>(window.data());
        return view && view->asksBeforeClosing();
    });
    for (const QPointer<QWidget>& window : windows) {
        // Closing one window may take another with it.
        if (window && window->isVisible() && !window->close()) {
            LOG_INFO(QStringLiteral("A window stays open at the user's answer"));
            return false;
        }
    }
    return true;
}

bool AppDelegate::dismissCurrent()
{
    LOG_INFO(QStringLiteral("Number of open windows: %1").arg(openWindows().size()));
    return closeAllWindows();
}

// ---------------------------------------------------------------------------------------------------------------
// Launch links

QString AppDelegate::describeParams(const LaunchParams& params)
{
    return QStringLiteral("[") + QStringList(params.keys()).join(QStringLiteral(", ")) + QStringLiteral("]");
}

AppDelegate::LaunchLink AppDelegate::parseLaunchLink(const QString& link, const QString& scheme)
{
    LaunchLink parsed;
    const QUrl url(link, QUrl::StrictMode);
    if (link.isEmpty() || !url.isValid() || url.scheme().isEmpty()) {
        return parsed;
    }
    if (url.scheme().compare(scheme, Qt::CaseInsensitive) != 0) {
        return parsed;
    }
    parsed.ours = true;
    parsed.hasQuery = url.hasQuery();
    if (!parsed.hasQuery) {
        return parsed;
    }
    const QStringList pieces = url.query(QUrl::FullyDecoded).split(QLatin1Char('&'));
    for (const QString& piece : pieces) {
        const QStringList parts = piece.split(QLatin1Char('='));
        // The name only: values such as "ecreds" carry credentials.
        LOG_INFO(QStringLiteral("Query Params are: [%1] (%2 parts)").arg(parts.first()).arg(parts.size()));
        if (parts.size() == 2) {
            parsed.params.insert(parts.at(0), parts.at(1));
        }
    }
    return parsed;
}

void AppDelegate::handleGetURLEvent(const QString& link)
{
    const LaunchLink parsed = parseLaunchLink(link, m_URLScheme);
    if (!parsed.ours) {
        return;
    }
    LOG_INFO(QStringLiteral("Valid URL passed. Let's store what's passed"));
    m_uriLaunchString = link;

    if (!parsed.hasQuery) {
        LOG_ERROR(QStringLiteral("Unable to get query pairs from URL"));
        return;
    }
    const LaunchParams& received = parsed.params;
    for (auto it = received.constBegin(); it != received.constEnd(); ++it) {
        m_launchParams.insert(it.key(), it.value());
    }

    if (m_appRunning) {
        LOG_INFO(QStringLiteral("New Message received: ") + m_URLScheme + QStringLiteral(" link with parameters ") +
                 describeParams(received));
        return;
    }
    m_appLaunchedViaURL = true;
    m_appRunning = true;
}

void AppDelegate::setMainWindowPresenter(std::function<void()> presenter)
{
    m_mainWindowPresenter = std::move(presenter);
}

void AppDelegate::showRunningInstance()
{
    LOG_INFO(QStringLiteral("Started again; showing the running instance"));
    if (m_mainWindowPresenter) {
        m_mainWindowPresenter();
        return;
    }
    for (const QPointer<QWidget>& window : openWindows()) {
        if (window) {
            window->raise();
            window->activateWindow();
        }
    }
}

AppDelegate::LaunchArguments AppDelegate::parseLaunchArguments(const QStringList& arguments)
{
    LaunchArguments launch;
    for (const QString& argument : arguments) {
        if (argument == relaunchedArgument) {
            launch.relaunched = true;
        } else if (launch.link.isEmpty()) {
            launch.link = argument;
        }
    }
    return launch;
}

bool AppDelegate::becomeInstance(const LaunchArguments& launch, SingleInstance& instance,
                                 const std::function<void(int milliseconds)>& pauseMs)
{
    if (instance.becomePrimary()) {
        return true;
    }
    if (launch.relaunched) {
        // The process that started us may still be quitting (it can wait for the phone deregistration); a link
        // handed to it now would go down with it.
        for (int waited = 0; waited < relaunchWaitMs; waited += relaunchPollMs) {
            pauseMs(relaunchPollMs);
            if (instance.becomePrimary()) {
                return true;
            }
        }
    }
    if (instance.sendToPrimary(launch.link)) {
        return false;
    }
    // Nobody took the link: the other instance has just gone, or there is no way to reach it. Run rather than
    // leave the user with nothing.
    instance.becomePrimary();
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Shut-down, sign-out, forced logout

void AppDelegate::terminate()
{
    m_end->begin(ProgramEnd::Way::quit);
}

bool AppDelegate::isTerminating() const
{
    return m_end->underWay();
}

void AppDelegate::terminateUnattended()
{
    m_end->begin(ProgramEnd::Way::sessionEnd);
}

bool AppDelegate::isQuittingUnattended() const
{
    return m_end->unattended();
}

void AppDelegate::finishProcess(int status)
{
    if (m_processExit) {
        m_processExit(status);
    } else {
        QCoreApplication::exit(status);
    }
}

void AppDelegate::applicationWillTerminate(std::function<void()> finished)
{
    if (UserDefaults::standard().integer(SettingsKeys::remember.name()) == 0) {
        LOG_INFO(QStringLiteral("Setting loggedIn state to false"));
        Defaults::set(SettingsKeys::isLoggedIn, false);
    }

    // The process ends once the clean-up is done and the deregistration has answered, or after the wait limit:
    // without the wait the request would never leave, as nothing runs the network after the event loop ends.
    struct Quit
    {
        bool waiting = false;
        bool answered = false;
        bool armed = false;
        bool done = false;
        Scheduler::TimerId timer = 0;
        std::function<void()> finished;
    };
    auto quit = std::make_shared<Quit>();
    quit->finished = std::move(finished);
    const auto finish = [quit] {
        if (quit->done) {
            return;
        }
        quit->done = true;
        if (quit->timer != 0) {
            Platform::current().scheduler().cancel(quit->timer);
        }
        // The last chance for changes whose write failed, and for the deferred ones.
        UserDefaults::standard().flushDeferred();
        if (quit->finished) {
            quit->finished();
        }
    };

    const DictationModes mode = Defaults::get(SettingsKeys::dictationMode);
    if (isPhoneMode(mode)) {
        LOG_INFO(QStringLiteral("In wireless mode. Deregistering destination"));
        if (m_wireless.deregisterDestination) {
            quit->waiting = true;
            m_wireless.deregisterDestination([quit, finish] {
                quit->answered = true;
                if (quit->armed) {
                    finish();
                }
            });
        } else {
            LOG_WARNING(QStringLiteral("No phone-microphone client to deregister the destination with"));
        }
    }

    cleanAudioDebuggingFiles();

    quit->armed = true;
    if (!quit->waiting || quit->answered) {
        finish();
        return;
    }
    quit->timer = Platform::current().scheduler().after(
        deregistrationWaitLimit,
        [finish] {
            LOG_WARNING(QStringLiteral("No answer to the destination deregistration; quitting without it"));
            finish();
        },
        this);
}

void AppDelegate::cleanAudioDebuggingFiles()
{
    LOG_INFO(QStringLiteral("Cleaning any audio debugging files"));
    const std::optional<QUrl> directory = Defaults::get(SettingsKeys::audioDebugDirectory);
    if (!directory || !directory->isLocalFile()) {
        LOG_ERROR(
            QStringLiteral("Unable to get debugDirectory URL. You need to manually clean out the debug directory"));
        return;
    }
    const QDir folder(directory->toLocalFile());
    if (!folder.exists()) {
        LOG_ERROR(QStringLiteral("Unable to list the audio debugging folder ") + folder.path());
        return;
    }
    // Recordings are files; a folder that happens to end in ".caf" is not ours to delete.
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() != QLatin1String("caf")) {
            continue;
        }
        QFile file(entry.absoluteFilePath());
        if (!file.remove()) {
            LOG_ERROR(file.errorString());
            return;
        }
    }
}

void AppDelegate::clearSignedInState()
{
    Defaults::set(SettingsKeys::isLoggedIn, false);
    Defaults::set(SettingsKeys::remember, false);
}

void AppDelegate::signOut()
{
    m_end->begin(ProgramEnd::Way::signOut);
}

void AppDelegate::relaunchAfterSignOut()
{
    // The new process is started with an argument list, never a command text; it waits for this one to finish
    // quitting before it takes over.
    if (!Platform::current().relauncher().relaunch(relaunchDelay, {relaunchedArgument})) {
        LOG_ERROR(QStringLiteral("Unable to relaunch the application"));
    }
}

void AppDelegate::forceLogout(const std::optional<ProgramEnd::Notice>& notice)
{
    // The service refused the credentials: no answer keeps the program running, and none is asked for.
    m_end->begin(ProgramEnd::Way::forcedLogout, notice);
}

// ---------------------------------------------------------------------------------------------------------------
// Settings start-up

void AppDelegate::setWMTestModeStateHandler(std::function<void(bool on)> handler)
{
    m_wmTestModeState = std::move(handler);
}

void AppDelegate::setUserDefaults()
{
    cleanupOldSettings();
    LOG_INFO(QStringLiteral("Checking and setting user defaults"));

    const bool testMode = UserDefaults::standard().boolean(SettingsKeys::wmTestMode.name());
    m_mainMenu->WMTestModeState()->setChecked(testMode);
    if (m_wmTestModeState) {
        m_wmTestModeState(testMode);
    }
    const QString library = Paths::libraryFolder();
    if (library.isEmpty()) {
        // Without a Library folder there is no log folder either, so no audio-debug folder can be set.
        LOG_WARNING(QStringLiteral("User library location could not be found; audio debugging has no folder"));
        return;
    }
    LOG_INFO(QStringLiteral("User library location: ") + library);
    QUrl folder = QUrl::fromLocalFile(Paths::logFolder() + QLatin1Char('/'));
    Defaults::set(SettingsKeys::audioDebugDirectory, folder);
}

void AppDelegate::cleanupOldSettings()
{
    UserDefaults& store = UserDefaults::standard();
    LOG_INFO(QStringLiteral("Cleaning up depreciated settings"));

    migrateHotKey(store, QStringLiteral("micHotKey"), SettingsKeys::micHotKeyBW);
    migrateHotKey(store, QStringLiteral("voiceHotKey"), SettingsKeys::voiceHotKeyBW);

    const QString scratchpadHotKey = QStringLiteral("scratchpadHotKey");
    if (store.string(scratchpadHotKey)) {
        store.remove(scratchpadHotKey);
    }

    const QString microphoneMode = QStringLiteral("microphoneMode");
    if (store.object(microphoneMode).isValid()) {
        const long long mode = store.integer(microphoneMode);
        LOG_INFO(QStringLiteral("Found existing microphoneMode UserDefault setting and is set to %1. Updating to "
                                "Defaults[] and deleting key")
                     .arg(mode));
        Defaults::set(SettingsKeys::dictationMode,
                      mode == 1 ? DictationModes::localWebsockets : DictationModes::wirelessWebsocket, store);
        store.remove(microphoneMode);
    }

    const QString allTextScratchpad = QStringLiteral("allTextScratchpad");
    if (store.object(allTextScratchpad).isValid()) {
        LOG_INFO(QStringLiteral("Found existing allTextScratchpad UserDefault setting. Updating to Defaults[] and "
                                "deleting key"));
        const bool on = store.string(allTextScratchpad) == QStringLiteral("1");
        Defaults::set(SettingsKeys::allTextToScratchpad, on, store);
        store.remove(allTextScratchpad);
    }

    const QString server = QStringLiteral("server");
    if (const std::optional<QString> oldServer = store.string(server)) {
        LOG_INFO(QStringLiteral("Found existing loginServer UserDefault setting. ") + *oldServer +
                 QStringLiteral(". Updating to Defaults[] and deleting key"));
        QString value = *oldServer;
        if (value.endsWith(QLatin1Char('/'))) {
            LOG_INFO(QStringLiteral("Stripped trailing slash from saved login server URL"));
            value.chop(1);
        }
        Defaults::set(SettingsKeys::loginServer, value, store);
        LOG_INFO(QStringLiteral("Updated loginServer: ") + Defaults::get(SettingsKeys::loginServer, store));
        store.remove(server);
    }

    // Removed once converted, like the other old keys: left in place it would override the user's later choice at
    // every start. A text that is neither old value converts to nothing and stays, as it changes nothing.
    const QString behaviour = QStringLiteral("behaviour");
    if (const std::optional<QString> oldBehaviour = store.string(behaviour)) {
        LOG_INFO(QStringLiteral("A previous recording behaviour is set to ") + *oldBehaviour +
                 QStringLiteral(". Converting to new format"));
        if (*oldBehaviour == QLatin1String("Toggle")) {
            Defaults::set(SettingsKeys::recordingBehaviour, RecordingBehaviour::toggle, store);
            store.remove(behaviour);
        } else if (*oldBehaviour == QLatin1String("Push and Hold")) {
            Defaults::set(SettingsKeys::recordingBehaviour, RecordingBehaviour::pushandhold, store);
            store.remove(behaviour);
        }
    }
}
