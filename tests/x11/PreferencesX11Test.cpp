#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

#include "DictationScriptPlayer.h"
#include "FakeAudioInput.h"
#include "FakeDialogs.h"
#include "FakePlatform.h"
#include "StandInHarness.h"
#include "X11Input.h"
#include "X11TargetWindow.h"
#include "core/AppMenu.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/NetworkMonitor.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "core/WindowFactory.h"
#include "dictation/DictationState.h"
#include "dictation/MainWindowHooks.h"
#include "dictation/MicViewController.h"
#include "dictation/TransferTextController.h"
#include "platform/QtScheduler.h"
#include "preferences/PreferenceControllerGeneral.h"
#include "preferences/PreferencesWindowController.h"

namespace {

const QString kUser = QStringLiteral("dr.quill");
const QString kPassword = QStringLiteral("Quill-pen-42!");
constexpr int kBuffer = 3200; // 0.1 s of audio

// The preferences on a real X server, reached as a user reaches them: the gear menu of the main window opens them,
// a change of the recording behaviour there takes effect in the main window at once, and the main window then
// dictates against the stand-in over TLS. Everything runs in real time.
class PreferencesX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server (run under Xvfb with a window manager)";
        }
        ASSERT_TRUE(m_standIn.start()) << m_standIn.errorString().toStdString();
        m_standIn.addAccount(kUser, kPassword);
        m_standIn.exportEnvironment();
        m_player = DictationScriptPlayer::install(m_standIn.service());
        DictationScript script;
        script.finalText = QStringLiteral("hello world");
        script.finalSubstitutedText = QStringLiteral("Hello world.");
        // The script is keyed by user, so it only plays for sessions signed in as kUser.
        m_player->setScript(kUser, script);

        UserDefaults::resetForTests();
        TransferTextController::shared().resetForTesting();
        DictationState::scratchPadOpen = false;
        FakePlatform& platform = FakePlatform::installFresh();
        m_dialogs = &platform.fakeDialogs();
        m_input = &platform.fakeAudioInput();
        platform.setScheduler(std::make_unique<QtScheduler>());

        Defaults::set(SettingsKeys::loginServer, m_standIn.baseUrlText());
        // kBuffer is also the unit of the audio-size check after the dictation.
        Defaults::set(SettingsKeys::bufferSize, kBuffer);
        // The first test steps the behaviour box one place down from "Push and Hold"; that only
        // lands on "Toggle" if this is the starting value.
        ASSERT_EQ(Defaults::get(SettingsKeys::recordingBehaviour), RecordingBehaviour::pushandhold);
        UserData credentials;
        credentials.userName = kUser;
        credentials.password = kPassword;
        DataManager::shared().resetForTesting();
        DataManager::shared().userCredentials = credentials;
        NetworkMonitor::shared().resetForTesting();
        NetworkMonitor::shared().startMonitoring();

        m_menu = std::make_unique<AppMenu>();
        // Cleared before registering so no factory entry from an earlier test is left behind.
        WindowFactory::shared().reset();
        // The first callable reports a single input device; the second takes a device name and
        // does nothing with it.
        PreferencesWindowController::registerPreferencesWindow(
            {[] { return std::optional<QStringList>(QStringList{QStringLiteral("Built-in Microphone")}); },
             [](const QString&) {}});
        m_window = std::make_unique<MicViewController>(MainWindowHooks{}, nullptr);
        m_window->show();
        ASSERT_TRUE(X11TargetWindow::waitFor([&] { return m_window->isVisible(); }));
    }

    void TearDown() override
    {
        if (IsSkipped()) {
            return;
        }
        // current() may be null here when the test has already closed the preferences.
        if (PreferencesWindowController* preferences = PreferencesWindowController::current()) {
            preferences->close();
        }
        m_window.reset();
        // Objects queued with deleteLater are destroyed now, while the factory and the menu they
        // may use still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WindowFactory::shared().reset();
        m_menu.reset();
        NetworkMonitor::shared().resetForTesting();
        TransferTextController::shared().resetForTesting();
        DataManager::shared().resetForTesting();
        FakePlatform::installFresh();
        m_standIn.stop();
    }

    // A click on the gear button pops its menu up; a click on its "Settings" item chooses it.
    void openPreferencesFromTheGearMenu()
    {
        // Set before the click, so ticks that come while the menu is still closing do nothing
        // more.
        bool chosen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || chosen) {
                return;
            }
            chosen = true;
            for (QAction* action : menu->actions()) {
                if (action->text() == QStringLiteral("Settings")) {
                    // Choosing the item closes the menu, which ends its event loop and lets
                    // click() below return.
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                    return;
                }
            }
            ADD_FAILURE() << "no Settings item";
            // Without a Settings item the menu is closed by hand; otherwise click() would never
            // return.
            menu->close();
        });
        poll.start(20);
        // The menu runs its own event loop until it closes.
        m_window->findChild<QToolButton*>(QStringLiteral("qmButton"))->click();
        poll.stop();
        // Still false means the timer never saw a popup menu.
        ASSERT_TRUE(chosen);
    }

    StandInHarness m_standIn;
    std::shared_ptr<DictationScriptPlayer> m_player;
    FakeDialogs* m_dialogs = nullptr;
    FakeAudioInput* m_input = nullptr;
    std::unique_ptr<AppMenu> m_menu;
    std::unique_ptr<MicViewController> m_window;
};

TEST_F(PreferencesX11Test, TheRecordingBehaviourChosenInThePreferencesLetsAClickDictate)
{
    ASSERT_NO_FATAL_FAILURE(openPreferencesFromTheGearMenu());
    PreferencesWindowController* preferences = PreferencesWindowController::current();
    ASSERT_NE(preferences, nullptr);
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return preferences->isVisible(); }));
    // The Settings item stays disabled while the preferences are open and is enabled again once
    // they close.
    EXPECT_FALSE(m_menu->settingsMenuItem()->isEnabled());

    // The user steps the behaviour box from "Push and Hold" down to "Toggle" with the keyboard.
    QComboBox* behaviour = preferences->general()->findChild<QComboBox*>(QStringLiteral("behaviour"));
    ASSERT_EQ(behaviour->currentText(), QStringLiteral("Push and Hold"));
    behaviour->setFocus();
    QTest::keyClick(behaviour, Qt::Key_Down);
    EXPECT_EQ(behaviour->currentText(), QStringLiteral("Toggle"));
    // The change is written to the settings straight away, with no Apply step.
    EXPECT_EQ(Defaults::get(SettingsKeys::recordingBehaviour), RecordingBehaviour::toggle);
    preferences->close();
    EXPECT_TRUE(m_menu->settingsMenuItem()->isEnabled());

    QPushButton* micButton = m_window->findChild<QPushButton*>(QStringLiteral("micButton"));
    QTest::mouseClick(micButton, Qt::LeftButton);
    // In Toggle the click starts a dictation that stays on after the button is released.
    ASSERT_TRUE(m_window->dictating());
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return m_window->socketReady(); }));
    m_input->pushBuffers(3);
    QTest::mouseClick(micButton, Qt::LeftButton);
    EXPECT_FALSE(m_window->dictating());
    m_input->pushBuffers(1);
    ASSERT_TRUE(X11TargetWindow::waitFor([&] {
        const auto session = m_player->lastSession();
        return session && session->disconnected;
    }));

    const DictationScriptPlayer::Session session = *m_player->lastSession();
    EXPECT_EQ(session.user, kUser);
    EXPECT_TRUE(session.credentialsAccepted);
    EXPECT_TRUE(session.audioDone);
    // The three buffers pushed while dictating give at least 3 × 3200 = 9600 bytes.
    EXPECT_GE(session.audioBytes, 3 * kBuffer);
    // No "use a key" notice: the click was a toggle.
    for (const FakeDialogs::Shown& popup : m_dialogs->popups) {
        // In Toggle a click dictates, so no popup may mention "Push and Hold".
        EXPECT_FALSE(popup.transient.text.contains(QStringLiteral("Push and Hold")))
            << popup.transient.text.toStdString();
    }
}

TEST_F(PreferencesX11Test, EscapeOnAnOpenDropDownClosesOnlyTheList)
{
    ASSERT_NO_FATAL_FAILURE(openPreferencesFromTheGearMenu());
    QPointer<PreferencesWindowController> preferences = PreferencesWindowController::current();
    ASSERT_NE(preferences, nullptr);
    // Keys sent through the X server go to the active window, so the preferences must hold it
    // first.
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return QApplication::activeWindow() == preferences; }));
    QComboBox* behaviour = preferences->general()->findChild<QComboBox*>(QStringLiteral("behaviour"));
    behaviour->setFocus();
    // The box must hold the focus before Alt+Down is sent, or the list would not drop down.
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return behaviour->hasFocus(); }));

    // Alt+Down drops the list down; Escape takes it up again and nothing more.
    x11KeyClick("Down", {"Alt_L"});
    ASSERT_TRUE(X11TargetWindow::waitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    x11KeyClick("Escape");
    ASSERT_TRUE(X11TargetWindow::waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    // A round trip and an event pass let any further effect of the Escape, such as closing the
    // window, happen before the checks below.
    x11Sync();
    QCoreApplication::processEvents();
    // A null QPointer would mean the window was deleted by the Escape.
    ASSERT_FALSE(preferences.isNull());
    EXPECT_TRUE(preferences->isVisible());
    // Escape leaves the selection unchanged.
    EXPECT_EQ(behaviour->currentText(), QStringLiteral("Push and Hold"));

    // With no list open, Escape closes the window.
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return QApplication::activeWindow() == preferences; }));
    x11KeyClick("Escape");
    // The window counts as closed whether it was deleted or only hidden.
    EXPECT_TRUE(X11TargetWindow::waitFor([&] { return preferences.isNull() || !preferences->isVisible(); }));
}

} // namespace
