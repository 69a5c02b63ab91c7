#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "FakeAudioInput.h"
#include "FakeDialogs.h"
#include "FakePlatform.h"
#include "StandInProgram.h"
#include "X11Input.h"
#include "X11TestSupport.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/NetworkMonitor.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "dictation/DictationDestinations.h"
#include "dictation/DictationState.h"
#include "dictation/MainWindowFrame.h"
#include "dictation/MainWindowHooks.h"
#include "dictation/MicViewController.h"
#include "dictation/SavedShortcutRunner.h"
#include "dictation/ScratchPadController.h"
#include "dictation/TransferTextController.h"
#include "platform/QtScheduler.h"
#include "platform/linux/QtDialogs.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11KeyMonitors.h"
#include "platform/linux/X11KeySynth.h"
#include "platform/linux/X11Workspace.h"

namespace {

constexpr int kBuffer = 3200; // 0.1 s of audio
const QString kFinalText = QStringLiteral("Ann");

// Pop-up messages shown for real on the X server; every other dialog stays recorded and answered as a fake.
class ShownPopups : public FakeDialogs
{
public:
    void showPopup(QWidget* view, const Transient& popup) override
    {
        FakeDialogs::showPopup(view, popup);
        m_real.showPopup(view, popup);
    }

private:
    QtDialogs m_real;
};

QWidget* visibleWindowNamed(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->objectName() == name) {
            return top;
        }
    }
    return nullptr;
}

// A dictation into the scratch pad on a real X server: the main window records from the fake input and talks to
// the stand-in over TLS; the scratch pad's transfer goes out through the real clipboard, window activation and
// paste keystroke into a target that runs as a separate client. Everything runs in real time.
class ScratchpadTransferTest : public X11TargetTest
{
protected:
    void SetUp() override
    {
        X11TargetTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_TRUE(m_standIn.start(kFinalText)) << m_standIn.error().toStdString();
        m_savedCa = qgetenv("QUILLMARSH_EXTRA_CA");
        qputenv("QUILLMARSH_EXTRA_CA", m_standIn.caPath.toUtf8());

        UserDefaults::resetForTests();
        TransferTextController::shared().resetForTesting();
        DictationState::scratchPadOpen = false;
        FakePlatform& platform = installRealDelivery();
        m_dialogs = &platform.fakeDialogs();
        m_input = &platform.fakeAudioInput();

        Defaults::set(SettingsKeys::loginServer, QStringLiteral("https://127.0.0.1:") + m_standIn.port);
        Defaults::set(SettingsKeys::bufferSize, kBuffer);
        Defaults::set(SettingsKeys::recordingBehaviour, RecordingBehaviour::toggle);
        Defaults::set(SettingsKeys::allTextToScratchpad, true);
        UserData credentials;
        credentials.userName = m_standIn.user;
        credentials.password = m_standIn.password;
        DataManager::shared().resetForTesting();
        DataManager::shared().userCredentials = credentials;
        NetworkMonitor::shared().resetForTesting();
        NetworkMonitor::shared().startMonitoring();

        m_target = startTarget(QStringLiteral("Scratchpad Target"));
        // The user was working in the target when the scratch pad came up.
        TransferTextController::shared().setLastFocusedWindow();
        ASSERT_EQ(TransferTextController::shared().lastFocusedApplication()->pid, m_target->pid());

        m_window = std::make_unique<MicViewController>(MainWindowHooks{}, nullptr);
        m_window->loadViewIfNeeded();
    }

    void TearDown() override
    {
        if (IsSkipped()) {
            return;
        }
        if (ScratchPadController* pad = scratchpad()) {
            m_dialogs->confirmAnswers = {true};
            pad->close();
        }
        m_window.reset();
        NetworkMonitor::shared().resetForTesting();
        TransferTextController::shared().resetForTesting();
        DictationState::scratchPadOpen = false;
        FakePlatform::installFresh();
        qputenv("QUILLMARSH_EXTRA_CA", m_savedCa);
    }

    // The main window again, now with the real key monitors: the hot keys as the user types them.
    void listenToTheKeyboard()
    {
        m_window.reset();
        FakePlatform::current().setKeyMonitors(std::make_unique<X11KeyMonitors>());
        ASSERT_TRUE(Platform::current().keyMonitors().isAvailable());
        m_window = std::make_unique<MicViewController>(MainWindowHooks{}, nullptr);
        m_window->loadViewIfNeeded();
    }

    // The scratch pad is open and has the keyboard focus, in Qt's eyes and the X server's.
    bool waitScratchpadFocused()
    {
        return X11TargetWindow::waitFor([&] {
            ScratchPadController* pad = scratchpad();
            return pad && QGuiApplication::focusWindow() == pad->windowHandle() &&
                   x11InputFocus() == pad->window()->winId();
        });
    }

    QString selectedText() const
    {
        return scratchpad() ? scratchpad()->textView()->textCursor().selectedText() : QString();
    }

    ScratchPadController* scratchpad() const { return m_window ? m_window->scratchpadController() : nullptr; }
    QString scratchpadText() const { return scratchpad() ? scratchpad()->content() : QString(); }

    // One dictation from the window button: the user speaks, stops, and the final text is handled.
    void dictate(const QString& expectedContent)
    {
        m_window->micClick();
        ASSERT_TRUE(m_window->dictating());
        ASSERT_TRUE(X11TargetWindow::waitFor([&] { return m_window->socketReady(); }));
        m_input->pushBuffers(3);
        m_window->micClick();
        m_input->pushBuffers(1);
        ASSERT_TRUE(X11TargetWindow::waitFor([&] { return scratchpadText() == expectedContent; }))
            << scratchpadText().toStdString();
    }

    // The whole text is pasted into the target: from the Transfer button as it stands, from the microphone's
    // transfer command (with a dictation microphone watched) as a final text is, with one blank after it.
    void transferAndExpect(bool byButton, const QString& pasted)
    {
        if (byButton) {
            scratchpad()->transferButton()->click();
        } else {
            m_window->runCommand(QStringLiteral("TRANSFERTEXT"));
        }
        ASSERT_TRUE(X11TargetWindow::waitFor([&] { return !DictationState::scratchPadOpen; }));
        EXPECT_TRUE(m_target->waitForText(pasted)) << m_target->text().toStdString();
        EXPECT_EQ(Platform::current().pasteboard().text(), pasted);
        EXPECT_TRUE(m_dialogs->alerts.isEmpty());
    }

    StandInProgram m_standIn;
    QByteArray m_savedCa;
    FakeDialogs* m_dialogs = nullptr;
    FakeAudioInput* m_input = nullptr;
    std::unique_ptr<X11TargetWindow> m_target;
    std::unique_ptr<MicViewController> m_window;
};

TEST_F(ScratchpadTransferTest, ADictationFillsATemplatesFieldAndTheWholeTextIsPasted)
{
    UserDefaults::standard().set(
        SavedShortcutRunner::storedListKey,
        QByteArray(
            R"([{"spokenForm":"thanks","quickTypeName":"Template","writtenForm":"Dear [[Name]], thank you."}])"));
    m_window->processShortcut(QStringLiteral("thanks"));
    ASSERT_TRUE(
        X11TargetWindow::waitFor([&] { return scratchpadText() == QStringLiteral("Dear [[Name]], thank you."); }));
    QTextCursor selection = scratchpad()->textView()->textCursor();
    EXPECT_EQ(selection.selectedText(), QStringLiteral("Name"));

    dictate(QStringLiteral("Dear [[") + kFinalText + QStringLiteral("]], thank you."));
    EXPECT_TRUE(m_target->text().isEmpty()) << "nothing reaches the target before the transfer";

    transferAndExpect(true, QStringLiteral("Dear ") + kFinalText + QStringLiteral(", thank you."));
}

TEST_F(ScratchpadTransferTest, WithAllTextToTheScratchPadADictationOpensItAndLandsThere)
{
    ASSERT_FALSE(DictationState::scratchPadOpen);
    dictate(kFinalText + QLatin1Char(' '));
    EXPECT_TRUE(m_target->text().isEmpty());
    transferAndExpect(false, kFinalText + QStringLiteral("  "));
}

// A dictation started in the target with the pad closed goes to the target: a template that opens the pad (which
// takes the focus) while its final text settles changes nothing of that, and the paste waits until the window
// manager has given the target the focus back.
TEST_F(ScratchpadTransferTest, ATemplateOpenedWhileAWindowDictationSettlesLeavesItsWordsToTheWindow)
{
    Defaults::set(SettingsKeys::allTextToScratchpad, false);
    UserDefaults::standard().set(
        SavedShortcutRunner::storedListKey,
        QByteArray(R"([{"spokenForm":"note","quickTypeName":"Template","writtenForm":"Note: [text]"}])"));
    m_window->micClick();
    ASSERT_TRUE(m_window->dictating());
    ASSERT_FALSE(DictationState::scratchPadOpen);
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return m_window->socketReady(); }));
    m_input->pushBuffers(3);
    m_window->micClick();
    m_input->pushBuffers(1);
    m_window->processShortcut(QStringLiteral("note"));
    ASSERT_TRUE(waitScratchpadFocused());

    EXPECT_TRUE(m_target->waitForText(kFinalText + QLatin1Char(' '))) << m_target->text().toStdString();
    EXPECT_EQ(scratchpadText(), QStringLiteral("Note: [text]"));
    EXPECT_TRUE(m_dialogs->alerts.isEmpty());
}

// The user works in another program, starts with the record key, the scratch pad opens and takes the focus, and
// the same key stops the recording there; the transfer key then sends the text on. Each key acts once.
TEST_F(ScratchpadTransferTest, TheHotKeysActWhileTheScratchPadTheyOpenedHasTheFocus)
{
    listenToTheKeyboard();
    x11KeyClick("F2");
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return m_window->dictating(); }));
    ASSERT_TRUE(waitScratchpadFocused());
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return m_window->socketReady(); }));
    m_input->pushBuffers(3);

    x11KeyClick("F2");
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return !m_window->dictating(); }));
    m_input->pushBuffers(1);
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return scratchpadText() == kFinalText + QLatin1Char(' '); }))
        << scratchpadText().toStdString();
    // A second reading of the key would have started another recording.
    EXPECT_FALSE(m_window->dictating());
    ASSERT_TRUE(waitScratchpadFocused());

    x11KeyClick("F5");
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return !DictationState::scratchPadOpen; }));
    EXPECT_TRUE(m_target->waitForText(kFinalText + QStringLiteral("  "))) << m_target->text().toStdString();
    EXPECT_TRUE(m_dialogs->alerts.isEmpty());
    EXPECT_FALSE(m_window->dictating());
}

// The scratch pad closed while its dictation's words are on their way: the words go to the clipboard, and the
// message that says so stands on the screen beside the microphone window, above it, where the user sees it.
TEST_F(ScratchpadTransferTest, APadClosedBeforeItsWordsArriveSaysSoBesideTheMicrophoneWindow)
{
    auto shown = std::make_unique<ShownPopups>();
    m_dialogs = shown.get();
    FakePlatform::current().setDialogs(std::move(shown));
    new MainWindowFrame(m_window.get(), false);
    // In the bottom right corner: the message has no room on the window's right there.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    const QPoint micAt = screen.bottomRight() - QPoint(m_window->width() + 20, m_window->height() + 20);
    m_window->move(micAt);
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return m_window->frameGeometry().topLeft() == micAt; }));

    m_window->micClick();
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return m_window->socketReady() && scratchpad(); }));
    m_input->pushBuffers(3);
    m_dialogs->confirmAnswers = {true};
    scratchpad()->close();
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return !DictationState::scratchPadOpen; }));
    m_window->micClick();
    m_input->pushBuffers(1);
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return Platform::current().pasteboard().text() == kFinalText; }))
        << Platform::current().pasteboard().text().toStdString();

    // Exposed: the X server has mapped it and reports it in sight.
    QWidget* message = nullptr;
    ASSERT_TRUE(X11TargetWindow::waitFor([&] {
        message = visibleWindowNamed(QStringLiteral("PopupMessage"));
        return message && message->windowHandle() && message->windowHandle()->isExposed();
    })) << m_dialogs->popups.size()
        << " pop-ups asked for";
    const auto* text = message->findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), DictationDestinations::padGoneMessage);
    const QRect place = message->frameGeometry();
    const QRect microphone = m_window->frameGeometry();
    EXPECT_TRUE(screen.contains(place)) << place.x() << "," << place.y();
    EXPECT_FALSE(place.intersects(microphone));
    EXPECT_TRUE(place.intersects(microphone.adjusted(-20, -20, 20, 20)))
        << place.x() << "," << place.y() << " mic " << microphone.x() << "," << microphone.y();
    EXPECT_TRUE(m_target->text().isEmpty());
}

// From the keyboard alone: Tab and Shift-Tab walk a template's fields, one field per key, and the transfer key
// sends the text.
TEST_F(ScratchpadTransferTest, TabWalksTheFieldsAndTheTransferKeySendsTheText)
{
    listenToTheKeyboard();
    UserDefaults::standard().set(
        SavedShortcutRunner::storedListKey,
        QByteArray(R"([{"spokenForm":"thanks","quickTypeName":"Template","writtenForm":"Dear [Name], see [you]."}])"));
    m_window->processShortcut(QStringLiteral("thanks"));
    ASSERT_TRUE(waitScratchpadFocused());
    ASSERT_EQ(selectedText(), QStringLiteral("Name"));

    x11KeyClick("Tab");
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return selectedText() == QStringLiteral("you"); }));
    x11KeyClick("Tab", {"Shift_L"});
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return selectedText() == QStringLiteral("Name"); }));
    x11KeyClick("Tab");
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return selectedText() == QStringLiteral("you"); }));
    // No key typed into the text.
    EXPECT_EQ(scratchpadText(), QStringLiteral("Dear [Name], see [you]."));

    x11KeyClick("F5");
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return !DictationState::scratchPadOpen; }));
    // The delivery adds its one blank.
    EXPECT_TRUE(m_target->waitForText(QStringLiteral("Dear Name, see you. "))) << m_target->text().toStdString();
}

} // namespace
