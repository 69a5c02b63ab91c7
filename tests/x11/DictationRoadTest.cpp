#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "DictationScriptPlayer.h"
#include "FakeAudioInput.h"
#include "FakeDialogs.h"
#include "FakePlatform.h"
#include "StandInHarness.h"
#include "X11TestSupport.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/NetworkMonitor.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "dictation/DictationState.h"
#include "dictation/MainWindowHooks.h"
#include "dictation/MicViewController.h"
#include "dictation/TransferTextController.h"
#include "platform/QtScheduler.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11KeyMonitors.h"
#include "platform/linux/X11KeySynth.h"
#include "platform/linux/X11Workspace.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

constexpr int kBuffer = 3200; // 0.1 s of audio
const QString kUser = QStringLiteral("dr.quill");
const QString kPassword = QStringLiteral("Quill-pen-42!");

// The dictation road on a real X server: the main window records from the fake input, talks to the stand-in over
// TLS, and delivers through the real clipboard, window activation and paste keystroke into a target that runs as a
// separate client. Everything runs in real time.
class DictationRoadTest : public X11TargetTest
{
protected:
    void SetUp() override
    {
        X11TargetTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_TRUE(m_standIn.start()) << m_standIn.errorString().toStdString();
        m_standIn.addAccount(kUser, kPassword);
        m_standIn.exportEnvironment();
        m_player = DictationScriptPlayer::install(m_standIn.service());

        UserDefaults::resetForTests();
        TransferTextController::shared().resetForTesting();
        DictationState::scratchPadOpen = false;
        FakePlatform& platform = installRealDelivery();
        m_dialogs = &platform.fakeDialogs();
        m_input = &platform.fakeAudioInput();

        Defaults::set(SettingsKeys::loginServer, m_standIn.baseUrlText());
        Defaults::set(SettingsKeys::bufferSize, kBuffer);
        UserData credentials;
        credentials.userName = kUser;
        credentials.password = kPassword;
        DataManager::shared().resetForTesting();
        DataManager::shared().userCredentials = credentials;
        NetworkMonitor::shared().resetForTesting();
        NetworkMonitor::shared().startMonitoring();
    }

    void TearDown() override
    {
        if (IsSkipped()) {
            return;
        }
        m_window.reset();
        NetworkMonitor::shared().resetForTesting();
        TransferTextController::shared().resetForTesting();
        FakePlatform::installFresh();
        m_standIn.stop();
    }

    // The record key works through the real key monitors of the X server, in push-and-hold.
    static void holdToRecordThroughTheRealHotKeys()
    {
        FakePlatform::current().setKeyMonitors(std::make_unique<X11KeyMonitors>());
        ASSERT_TRUE(Platform::current().keyMonitors().isAvailable());
        Defaults::set(SettingsKeys::recordingBehaviour, RecordingBehaviour::pushandhold);
    }

    void loadWindow()
    {
        m_window = std::make_unique<MicViewController>(MainWindowHooks{}, nullptr);
        m_window->loadViewIfNeeded();
    }

    static DictationScript finalAfter(const QString& text, int delayMs)
    {
        DictationScript script;
        script.finalText = text;
        script.finalDelayMs = delayMs;
        return script;
    }

    // Every delivery is out, and a key typed now reaches the target after every paste they sent.
    void markEndOfInput()
    {
        ASSERT_TRUE(X11TargetWindow::waitFor([] {
            return !TransferTextController::shared().isDelivering() &&
                   TransferTextController::shared().queuedDeliveries() == 0;
        }));
        ASSERT_TRUE(Platform::current().keySynth().typeText(QStringLiteral("|")));
    }

    StandInHarness m_standIn;
    std::shared_ptr<DictationScriptPlayer> m_player;
    FakeDialogs* m_dialogs = nullptr;
    FakeAudioInput* m_input = nullptr;
    std::unique_ptr<MicViewController> m_window;
};

TEST_F(DictationRoadTest, TwoDictationsInQuickSuccessionBothArriveOnceEachInOrder)
{
    Defaults::set(SettingsKeys::recordingBehaviour, RecordingBehaviour::toggle);
    auto target = startTarget(QStringLiteral("Dictation Target"));
    loadWindow();

    // The first dictation's final text comes late, after the second one's.
    m_player->setScript(kUser, finalAfter(QStringLiteral("first"), 600));
    m_window->micClick();
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return m_window->socketReady(); }));
    m_input->pushBuffers(3);
    m_window->micClick();
    // The user starts again at once, before the input has filled the buffer that would end the first recording.
    m_input->setPending(QByteArray(kBuffer / 2, '\x01'));
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return m_player->sessionCount() == 1; }));
    m_player->setScript(kUser, finalAfter(QStringLiteral("second"), 0));
    m_window->micClick();
    ASSERT_TRUE(m_window->dictating());
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return m_window->socketReady(); }));
    m_input->pushBuffers(3);
    m_window->micClick();
    m_input->pushBuffers(1);

    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return !m_window->appliedLook()->busy; }));
    markEndOfInput();
    EXPECT_TRUE(target->waitForText(QStringLiteral("first second |"))) << target->text().toStdString();
    EXPECT_TRUE(m_dialogs->alerts.isEmpty());

    const QList<DictationScriptPlayer::Session> sessions = m_player->sessions();
    ASSERT_EQ(sessions.size(), 2);
    for (const DictationScriptPlayer::Session& session : sessions) {
        EXPECT_TRUE(session.audioDone);
        EXPECT_GT(session.audioBytes, 0);
        EXPECT_FALSE(session.audioAfterAudioDone);
    }
    // The first recording kept the audio it had when the second started.
    EXPECT_EQ(sessions[0].audioBytes, 3 * kBuffer + kBuffer / 2);
}

// Windows made over connections of their own, as a program that sets no _NET_WM_PID (Tk, for instance) makes them.
class ForeignWindow
{
public:
    ForeignWindow(const char* instance, const char* windowClass, bool otherLeader)
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display) {
            return;
        }
        const int screen = DefaultScreen(m_display);
        m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 10, 10, 300, 80, 0, 0,
                                       WhitePixel(m_display, screen));
        XClassHint hint{const_cast<char*>(instance), const_cast<char*>(windowClass)};
        XSetClassHint(m_display, m_window, &hint);
        const Window leader =
            otherLeader ? XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 0, 0, 1, 1, 0, 0, 0) : m_window;
        const Atom leaderAtom = XInternAtom(m_display, "WM_CLIENT_LEADER", False);
        XChangeProperty(m_display, m_window, leaderAtom, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&leader), 1);
        XSelectInput(m_display, m_window, KeyPressMask | KeyReleaseMask);
        XMapRaised(m_display, m_window);
        XSync(m_display, False);
    }
    ~ForeignWindow() { close(); }
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    void close()
    {
        if (m_display) {
            XCloseDisplay(m_display);
            m_display = nullptr;
        }
    }
    quint64 id() const { return m_window; }
    // Key events that reached the window so far.
    int keyEvents()
    {
        XSync(m_display, False);
        XEvent event;
        while (XCheckWindowEvent(m_display, m_window, KeyPressMask | KeyReleaseMask, &event)) {
            ++m_keys;
        }
        return m_keys;
    }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
    int m_keys = 0;
};

TEST_F(DictationRoadTest, AWindowIdThatAnotherProgramGotMeanwhileGetsNothing)
{
    const struct
    {
        const char* name;
        const char* instance;
        const char* windowClass;
        bool otherLeader;
    } cases[] = {
        {"another program", "other", "Other", false},
        {"another instance of the same program", "notes", "Notes", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_dialogs->alerts.clear();
        // The target: no _NET_WM_PID, remembered when the dictation started.
        auto remembered = std::make_unique<ForeignWindow>("notes", "Notes", false);
        const quint64 id = remembered->id();
        ASSERT_TRUE(X11TargetWindow::waitFor([&] {
            const auto app = workspace.frontmostApplication();
            return app && app->windowId == id;
        }));
        TransferTextController::shared().setLastFocusedWindow();
        ASSERT_EQ(TransferTextController::shared().lastFocusedApplication()->windowId, id);

        // It closes, and the server hands its id to the next client's first window.
        remembered.reset();
        std::unique_ptr<ForeignWindow> impostor;
        for (int attempt = 0; attempt < 5 && (!impostor || impostor->id() != id); ++attempt) {
            impostor = std::make_unique<ForeignWindow>(c.instance, c.windowClass, c.otherLeader);
        }
        ASSERT_EQ(impostor->id(), id) << "the X server did not reuse the window id";
        ASSERT_TRUE(X11TargetWindow::waitFor([&] {
            const auto app = workspace.frontmostApplication();
            return app && app->windowId == id;
        }));

        TransferTextController::shared().pasteToFocus(QStringLiteral("confidential words"));
        ASSERT_TRUE(X11TargetWindow::waitFor([&] { return !m_dialogs->alerts.isEmpty(); }));
        EXPECT_EQ(m_dialogs->alerts[0].title, TransferTextController::transferErrorTitle);
        // The text stays on the clipboard for the user; not a key reached the other program.
        EXPECT_EQ(Platform::current().pasteboard().text(), QStringLiteral("confidential words "));
        ASSERT_TRUE(X11TargetWindow::waitFor([] { return !TransferTextController::shared().isDelivering(); }));
        EXPECT_EQ(impostor->keyEvents(), 0);
    }
}

TEST_F(DictationRoadTest, AHeldRecordKeyNeverReachesTheTarget)
{
    ASSERT_NO_FATAL_FAILURE(holdToRecordThroughTheRealHotKeys());
    auto target = startTarget(QStringLiteral("Hot Key Target"));
    loadWindow();

    Display* keyboard = XOpenDisplay(nullptr);
    ASSERT_NE(keyboard, nullptr);
    const KeyCode f2 = XKeysymToKeycode(keyboard, XK_F2);
    // Held: the press and the auto-repeated presses that follow it while the key stays down.
    for (int i = 0; i < 10; ++i) {
        XTestFakeKeyEvent(keyboard, f2, True, CurrentTime);
        XSync(keyboard, False);
    }
    EXPECT_TRUE(X11TargetWindow::waitFor([&] { return m_window->dictating(); }));
    XTestFakeKeyEvent(keyboard, f2, False, CurrentTime);
    XSync(keyboard, False);
    EXPECT_TRUE(X11TargetWindow::waitFor([&] { return !m_window->dictating(); }));
    // A key that is no hot key still goes to the target, after everything sent before it.
    const KeyCode a = XKeysymToKeycode(keyboard, XK_a);
    XTestFakeKeyEvent(keyboard, a, True, CurrentTime);
    XTestFakeKeyEvent(keyboard, a, False, CurrentTime);
    XSync(keyboard, False);
    XCloseDisplay(keyboard);

    ASSERT_TRUE(target->waitForText(QStringLiteral("a")));
    EXPECT_EQ(target->keys(), QList<int>{Qt::Key_A});
}

// The phone mode is chosen in the preferences while the record key is held: the recording stops, the hot keys are
// given up and the key's release is no longer reported. Once the user lets go, the stopped dictation's words are
// pasted; no key nobody holds keeps them waiting.
TEST_F(DictationRoadTest, ARecordKeyLetGoAfterTheHotKeysWereGivenUpHoldsNoPasteBack)
{
    ASSERT_NO_FATAL_FAILURE(holdToRecordThroughTheRealHotKeys());
    auto target = startTarget(QStringLiteral("Hot Key Target"));
    m_player->setScript(kUser, finalAfter(QStringLiteral("held"), 0));
    loadWindow();

    Display* keyboard = XOpenDisplay(nullptr);
    ASSERT_NE(keyboard, nullptr);
    const KeyCode f2 = XKeysymToKeycode(keyboard, XK_F2);
    XTestFakeKeyEvent(keyboard, f2, True, CurrentTime);
    XSync(keyboard, False);
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return m_window->socketReady(); }));
    m_input->pushBuffers(3);
    Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessWebsocket);
    NotificationCenter::shared().post(NotificationNames::micModeChanged,
                                      {{NotificationUserInfoKeys::micMode, rawValue(DictationModes::wirelessWebsocket)},
                                       {NotificationUserInfoKeys::featureUpdate, false}});
    EXPECT_FALSE(m_window->dictating());
    m_input->pushBuffers(1);
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return m_player->sessions().value(0).disconnected; }));
    XTestFakeKeyEvent(keyboard, f2, False, CurrentTime);
    XSync(keyboard, False);
    XCloseDisplay(keyboard);

    EXPECT_TRUE(target->waitForText(QStringLiteral("held "))) << target->text().toStdString();
    EXPECT_FALSE(Platform::current().keyMonitors().holdsKeyboard());
}

// Push-and-hold with a hot key of two keys: the recording ends at the first of them that goes up, and nothing
// starts again when the other one follows.
TEST_F(DictationRoadTest, PushAndHoldEndsWhenEitherKeyOfTheHotKeyGoesUpFirst)
{
    ASSERT_NO_FATAL_FAILURE(holdToRecordThroughTheRealHotKeys());
    auto target = startTarget(QStringLiteral("Hot Key Target"));
    m_player->setScript(kUser, finalAfter(QStringLiteral("held"), 0));
    loadWindow();

    struct Case
    {
        const char* name;
        quint64 hotKey;
        QList<KeySym> pressed;
        // Let go in this order; the recording has ended after the first.
        QList<KeySym> released;
    };
    const Case cases[] = {
        {"F2 alone", 0x800078, {XK_F2}, {XK_F2}},
        {"Ctrl+F2, Ctrl let go first", 0x840078, {XK_Control_L, XK_F2}, {XK_Control_L, XK_F2}},
        {"Ctrl+F2, F2 let go first", 0x840078, {XK_Control_L, XK_F2}, {XK_F2, XK_Control_L}},
        {"F2, Ctrl pressed while it is held", 0x800078, {XK_F2, XK_Control_L}, {XK_F2, XK_Control_L}},
    };
    Display* keyboard = XOpenDisplay(nullptr);
    ASSERT_NE(keyboard, nullptr);
    const auto send = [&](KeySym key, bool press) {
        XTestFakeKeyEvent(keyboard, XKeysymToKeycode(keyboard, key), press ? True : False, CurrentTime);
        XSync(keyboard, False);
    };
    qsizetype typed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Defaults::set(SettingsKeys::micHotKeyBW, c.hotKey);
        for (const KeySym key : c.pressed) {
            send(key, true);
        }
        EXPECT_TRUE(X11TargetWindow::waitFor([&] { return m_window->dictating(); }));
        send(c.released.first(), false);
        EXPECT_TRUE(X11TargetWindow::waitFor([&] { return !m_window->dictating(); }));
        for (const KeySym key : c.released.mid(1)) {
            send(key, false);
        }
        // A key typed after them reaches the target once everything before it has been handled: no second
        // recording began.
        send(XK_a, true);
        send(XK_a, false);
        ++typed;
        EXPECT_TRUE(X11TargetWindow::waitFor([&] { return target->keys().count(Qt::Key_A) == typed; }));
        EXPECT_FALSE(m_window->dictating());
    }
    XCloseDisplay(keyboard);
}

} // namespace
