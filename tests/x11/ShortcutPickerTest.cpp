#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

#include "FakeDialogs.h"
#include "FakePlatform.h"
#include "StandInProgram.h"
#include "X11Input.h"
#include "X11TestSupport.h"
#include "core/AppMenu.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "core/WindowFactory.h"
#include "dictation/MicViewController.h"
#include "dictation/ShortcutHooks.h"
#include "dictation/TransferTextController.h"
#include "lists/ShortcutsPopupController.h"
#include "platform/QtScheduler.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11KeyMonitors.h"
#include "platform/linux/X11KeySynth.h"
#include "platform/linux/X11Workspace.h"

namespace {

// The shortcut picker on a real X server: opened from the main window's gear menu, it lists the demo account's
// shortcuts from the stand-in program over TLS, and a double click on an "Insert" shortcut pastes its text through
// the real clipboard and paste keystroke into the window that had the focus, a separate client.
class ShortcutPickerTest : public X11TargetTest
{
protected:
    void SetUp() override
    {
        X11TargetTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_TRUE(m_standIn.start(QStringLiteral("unused"))) << m_standIn.error().toStdString();
        m_savedCa = qgetenv("QUILLMARSH_EXTRA_CA");
        qputenv("QUILLMARSH_EXTRA_CA", m_standIn.caPath.toUtf8());

        UserDefaults::resetForTests();
        TransferTextController::shared().resetForTesting();
        FakePlatform& platform = installRealDelivery();
        m_dialogs = &platform.fakeDialogs();

        Defaults::set(SettingsKeys::loginServer, QStringLiteral("https://127.0.0.1:") + m_standIn.port);
        Defaults::set(SettingsKeys::username, m_standIn.user);
        UserData credentials;
        credentials.userName = m_standIn.user;
        credentials.password = m_standIn.password;
        DataManager::shared().resetForTesting();
        DataManager::shared().userCredentials = credentials;

        ShortcutHooks::install(m_hooks);
        m_window = std::make_unique<MicViewController>(m_hooks, nullptr);
        m_window->loadViewIfNeeded();
    }

    void TearDown() override
    {
        if (IsSkipped()) {
            return;
        }
        if (ShortcutsPopupController* picker = openPicker()) {
            picker->close();
        }
        m_window.reset();
        WindowFactory::shared().reset();
        TransferTextController::shared().resetForTesting();
        DataManager::shared().resetForTesting();
        FakePlatform::installFresh();
        qputenv("QUILLMARSH_EXTRA_CA", m_savedCa);
    }

    static ShortcutsPopupController* openPicker()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* picker = qobject_cast<ShortcutsPopupController*>(widget); picker && picker->isVisible()) {
                return picker;
            }
        }
        return nullptr;
    }

    StandInProgram m_standIn;
    QByteArray m_savedCa;
    FakeDialogs* m_dialogs = nullptr;
    MainWindowHooks m_hooks;
    std::unique_ptr<MicViewController> m_window;
};

TEST_F(ShortcutPickerTest, ADoubleClickOnAnInsertShortcutPastesItsTextIntoTheTarget)
{
    std::unique_ptr<X11TargetWindow> target = startTarget(QStringLiteral("Picker Target"));
    m_window->onShortcutsTouched();
    ShortcutsPopupController* picker = openPicker();
    ASSERT_TRUE(picker);
    QTableWidget* table = picker->tableView();
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return table->rowCount() == 2; }));
    ASSERT_EQ(TransferTextController::shared().lastFocusedApplication()->pid, target->pid());

    int row = -1;
    for (int i = 0; i < table->rowCount(); ++i) {
        if (table->item(i, 1)->text() == QLatin1String("sign off")) {
            row = i;
        }
    }
    ASSERT_GE(row, 0);
    ASSERT_EQ(table->item(row, 0)->text(), QStringLiteral("Insert"));
    // Through the window, as the window system delivers it: press, release, press, double click, release.
    QWidget* frame = picker->window();
    const QPoint cell = table->visualRect(table->model()->index(row, 1)).center();
    QTest::mouseDClick(frame->windowHandle(), Qt::LeftButton, {}, table->viewport()->mapTo(frame, cell));

    EXPECT_TRUE(target->waitForText(QStringLiteral("Kind regards, Dr. Demo"))) << target->text().toStdString();
    EXPECT_TRUE(X11TargetWindow::waitFor([] { return openPicker() == nullptr; }));
    EXPECT_TRUE(m_dialogs->alerts.isEmpty());
}

// A user who works from the keyboard, on a desktop without a tray: the picker hot key (F4) opens the picker, which
// takes the focus and carries the application menu. F10 opens that menu at its first item and Alt+Q does the same;
// the arrow keys and Return reach Settings and Sign Out, each chosen once; Ctrl+, chooses Settings at once.
TEST_F(ShortcutPickerTest, F4OpensThePickerFromWhichTheKeyboardReachesSettingsAndSignOut)
{
    AppMenu menu;
    MainMenuHelper::enableMenuItems();
    int settings = 0;
    int signOut = 0;
    QObject::connect(menu.settingsMenuItem(), &QAction::triggered, [&] { ++settings; });
    QObject::connect(menu.signOutMenuItem(), &QAction::triggered, [&] { ++signOut; });
    // The main window with the real key monitors: the hot keys as the user types them.
    m_window.reset();
    FakePlatform::current().setKeyMonitors(std::make_unique<X11KeyMonitors>());
    ASSERT_TRUE(Platform::current().keyMonitors().isAvailable());
    m_window = std::make_unique<MicViewController>(m_hooks, nullptr);
    m_window->loadViewIfNeeded();
    std::unique_ptr<X11TargetWindow> target = startTarget(QStringLiteral("Keyboard User's Editor"));

    x11KeyClick("F4");
    ShortcutsPopupController* picker = nullptr;
    ASSERT_TRUE(X11TargetWindow::waitFor([&] {
        picker = openPicker();
        return picker && QGuiApplication::focusWindow() == picker->windowHandle() &&
               x11InputFocus() == picker->window()->winId();
    })) << "the picker did not take the focus";
    ASSERT_NE(picker->findChild<QMenuBar*>(), nullptr);
    QMenu* application = menu.applicationMenu();

    x11KeyClick("F10");
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return application->isVisible(); })) << "F10 opened no menu";
    EXPECT_EQ(application->activeAction(), menu.aboutMenuItem());
    x11KeyClick("Down");
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return application->activeAction() == menu.settingsMenuItem(); }));
    x11KeyClick("Return");
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return settings == 1 && !application->isVisible(); }));

    x11KeyClick("q", {"Alt_L"});
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return application->isVisible(); })) << "Alt+Q opened no menu";
    x11KeyClick("Up");
    x11KeyClick("Up");
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return application->activeAction() == menu.signOutMenuItem(); }));
    x11KeyClick("Return");
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return signOut == 1 && !application->isVisible(); }));

    x11KeyClick("comma", {"Control_L"});
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return settings == 2; }));
    EXPECT_EQ(signOut, 1);
    // The menu took none of the keys from the picker, which is still open with the focus.
    EXPECT_EQ(openPicker(), picker);
    EXPECT_TRUE(target->text().isEmpty()) << target->text().toStdString();
}

} // namespace
