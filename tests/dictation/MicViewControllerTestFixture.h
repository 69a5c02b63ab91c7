/*
 * Shared fixture for the mic window tests. It builds a MicViewController on the fake platform with
 * hooks that only record their calls, sockets from a fake session factory, the network up and
 * "Editor" in front. RecordedHooks hands the window hook lambdas that count and store what they
 * are asked. NotificationLog observes one notification name and keeps each post's user info and
 * the fake clock's time of posting. A test calls load() before anything that uses the window;
 * recordings go through click(), the fake audio input and the last fake socket, and time passes
 * only through clock().
 */
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QList>
#include <QPushButton>
#include <QStringList>
#include <memory>
#include <optional>

#include "DictationTestSupport.h"
#include "FakeAudioInput.h"
#include "FakeDialogs.h"
#include "FakeKeyMonitors.h"
#include "FakeKeySynth.h"
#include "FakeNetworkStatus.h"
#include "FakePasteboard.h"
#include "FakeScheduler.h"
#include "FakeSleepInhibitor.h"
#include "FakeWorkspace.h"
#include "core/NetworkMonitor.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "core/WindowFactory.h"
#include "dictation/LevelMeterView.h"
#include "dictation/MainWindowHooks.h"
#include "dictation/MicButtonLooks.h"
#include "dictation/MicViewController.h"
#include "dictation/PreviewWindowController.h"

// Records what the main window asks of the parts that plug into it.
struct RecordedHooks
{
    // Counts each setupMicAndStartRecording call in the counter it was given, and ignores
    // matchRecording.
    struct Recorder : MainWindowHooks::VoiceShortcutRecorder
    {
        explicit Recorder(int* count) : m_count(count) {}
        void setupMicAndStartRecording() override { ++*m_count; }
        void matchRecording(const QString&) override {}
        // Points into the RecordedHooks that made the recorder, so that object has to outlive it.
        int* m_count;
    };

    // Each counter counts calls of the hook of like name and starts at zero.
    int hidStarts = 0;
    int hidStops = 0;
    // The command strings written to the microphone light, in order.
    QStringList lights;
    // The triggers of the re-registrations, in order.
    QList<MainWindowHooks::ReRegistration> reRegistrations;
    int deregistrations = 0;
    int recordersMade = 0;
    int voiceShortcutRecordings = 0;
    int shortcutFetches = 0;
    int shortcutPopups = 0;
    // What the HID side was given to report with.
    std::function<void(const QString&)> runCommand;

    // Each lambda captures this, so RecordedHooks has to outlive the window holding them; the
    // fixture declares it before m_window.
    MainWindowHooks hooks()
    {
        MainWindowHooks made;
        // The device callback is ignored; only the command runner is kept.
        made.startHidMonitoring = [this](std::function<void(const QString&)> run, std::function<void(RFDevice*)>) {
            ++hidStarts;
            runCommand = std::move(run);
        };
        made.stopHidMonitoring = [this] { ++hidStops; };
        made.writeMicrophoneLight = [this](RFDevice&, const QString& command, const QString&) {
            lights.append(command);
        };
        made.reRegisterDestination = [this](MainWindowHooks::ReRegistration trigger) {
            reRegistrations.append(trigger);
        };
        // The completion callback given with a deregistration is never called.
        made.deregisterDestination = [this](std::function<void()>) { ++deregistrations; };
        made.makeVoiceShortcutRecorder = [this](MicViewControllerDelegateHelper&) {
            ++recordersMade;
            return std::make_unique<Recorder>(&voiceShortcutRecordings);
        };
        made.getShortcutsAndGrammar = [this] { ++shortcutFetches; };
        made.openShortcutPopupWindow = [this] { ++shortcutPopups; };
        return made;
    }
};

// Counts the posts of one notification and keeps their user info.
class NotificationLog
{
public:
    // Registers for the named notification at once, so only posts made after construction are
    // logged.
    explicit NotificationLog(const QString& name)
    {
        // The observer captures this, which is why the log can be neither copied nor assigned.
        m_token = NotificationCenter::shared().addObserver(name, nullptr, [this](const Notification& notification) {
            posts.append(notification.userInfo);
            // Times come from the fake scheduler's clock, so tests can check delays between posts
            // exactly.
            times.append(FakePlatform::current().fakeScheduler().now());
        });
    }
    // Removing the observer keeps later posts from reaching a destroyed log.
    ~NotificationLog() { NotificationCenter::shared().removeObserver(m_token); }
    NotificationLog(const NotificationLog&) = delete;
    NotificationLog& operator=(const NotificationLog&) = delete;

    // Gives each post's text under PreviewNotifications::textKey; a post without it gives an empty
    // string.
    QStringList texts() const
    {
        QStringList result;
        for (const QVariantMap& info : posts) {
            result.append(info.value(PreviewNotifications::textKey).toString());
        }
        return result;
    }

    QList<QVariantMap> posts;
    QList<double> times;

private:
    // Zero until the constructor registers the observer.
    NotificationCenter::ObserverToken m_token = 0;
};

// A loaded main window on the fake platform, with the network up, a signed-in account, the sessions' sockets faked
// and the hooks recorded.
class MicViewControllerTest : public DictationTest
{
protected:
    void SetUp() override
    {
        DictationTest::SetUp();
        // The window factory and the mobile mic state are shared between tests and are reset here
        // and in TearDown.
        WindowFactory::shared().reset();
        AppStateManager::currentMobileMic = SupportedMobileMicrophones::none;
        AppStateManager::mobileMicVersion.clear();
        // Small buffers: 10 ms of audio each.
        Defaults::set(SettingsKeys::bufferSize, 320);
        startNetworkAndTarget();
    }
    // A fresh fake platform (counters back to zero) with the network up and an editor in front.
    static void resetPlatform()
    {
        // Installs a new fake platform, whose recorded writes, pastes and alerts all start empty.
        // The network monitor is then restarted and "Editor" is put in front with id 77.
        FakePlatform::installFresh();
        startNetworkAndTarget();
    }
    static void startNetworkAndTarget()
    {
        NetworkMonitor::shared().resetForTesting();
        NetworkMonitor::shared().startMonitoring();
        FakePlatform::current().fakeWorkspace().frontmost = FakeWorkspace::app(QStringLiteral("Editor"), 77);
    }
    void TearDown() override
    {
        // The window goes first, before the top-level windows are closed and the shared state is
        // reset.
        m_window.reset();
        closeTopLevelWindows();
        WindowFactory::shared().reset();
        NetworkMonitor::shared().resetForTesting();
        AppStateManager::currentMobileMic = SupportedMobileMicrophones::none;
        AppStateManager::mobileMicVersion.clear();
        DictationTest::TearDown();
    }

    // Makes and loads the window with the settings as they are now.
    MicViewController& load()
    {
        // A new window gets freshly made hooks, and the fake session factory is installed before
        // its view loads.
        m_window = std::make_unique<MicViewController>(m_hooks.hooks(), nullptr);
        m_window->audioStreamer().setSessionFactory(m_sockets.sessionFactory());
        m_window->loadViewIfNeeded();
        return *m_window;
    }
    // Valid only after load(), and until m_window is reset.
    MicViewController& window() { return *m_window; }

    static void setBehaviour(RecordingBehaviour behaviour)
    {
        Defaults::set(SettingsKeys::recordingBehaviour, behaviour);
    }
    // Lets queued work (command words) run.
    static void settle()
    {
        // Three rounds let events posted by other events run; then due fake timers run.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
        FakePlatform::current().fakeScheduler().runDue();
    }
    // Clicks the button named "micButton", just as a user would.
    void click() { m_window->findChild<QPushButton*>(QStringLiteral("micButton"))->click(); }
    void command(const QString& word)
    {
        m_window->runCommand(word);
        settle();
    }
    FakeKeyMonitors& keys() { return platform().fakeKeyMonitors(); }
    FakeSleepInhibitor& sleepHold() { return platform().fakeSleepInhibitor(); }
    FakeScheduler& clock() { return platform().fakeScheduler(); }
    FakeAudioInput& input() { return platform().fakeAudioInput(); }
    // The most recently made fake socket, which is the newest session's socket after a second
    // recording starts.
    FakeDictationSocket& socket() { return m_sockets.last(); }
    QStringList alertTitles() const
    {
        QStringList titles;
        for (const FakeDialogs::Alert& alert : platform().fakeDialogs().alerts) {
            titles.append(alert.title);
        }
        return titles;
    }
    // Needs both the window dictating and the fake audio input running.
    bool recording() const { return m_window->dictating() && platform().fakeAudioInput().isRunning(); }

    // A recording that the service has answered and that has sent one buffer.
    void startAnsweredRecording()
    {
        // Toggle behaviour makes one click start the recording and the next one stop it.
        setBehaviour(RecordingBehaviour::toggle);
        click();
        ASSERT_TRUE(recording());
        socket().answer();
        input().pushBuffers(1);
    }
    // Stops it; the next buffer sends "AUDIODONE".
    void stopRecording()
    {
        click();
        input().pushBuffers(1);
    }

    // A TEXT message whose data carries the kind, false in its second field, and the text twice.
    static Dictation partial(const QString& text, const QString& kind = QStringLiteral("HYPOTHESISTEXT"))
    {
        Dictation message;
        message.method = QStringLiteral("TEXT");
        message.data = DataObject{kind, false, text, text};
        return message;
    }
    // Differs from partial() only in its second data field being true and in always being
    // HYPOTHESISTEXT.
    static Dictation finalMessage(const QString& text)
    {
        Dictation message;
        message.method = QStringLiteral("TEXT");
        message.data = DataObject{QStringLiteral("HYPOTHESISTEXT"), true, text, text};
        return message;
    }
    // The stored clipboard history, newest entry first.
    static QStringList history() { return Defaults::get(SettingsKeys::clipboardHistory); }

    static void closeTopLevelWindows()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Widgets are closed and scheduled for deletion. The posted DeferredDelete events are
            // then sent, so they are deleted before this returns.
            widget->close();
            widget->deleteLater();
        }
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Declared before m_window, so they are destroyed after it.
    RecordedHooks m_hooks;
    FakeSockets m_sockets;
    std::unique_ptr<MicViewController> m_window;
};
