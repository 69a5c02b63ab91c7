#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "FakePlatform.h"
#include "X11Input.h"
#include "X11TargetWindow.h"
#include "X11TestSupport.h"
#include "account/AccountWindows.h"
#include "core/AppMenu.h"
#include "core/Defaults.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "core/WindowFactory.h"
#include "core/WindowPlacement.h"
#include "core/WindowPositions.h"
#include "dictation/ClipboardHistory.h"
#include "dictation/MainWindowFrame.h"
#include "dictation/MainWindowHooks.h"
#include "dictation/MicViewController.h"
#include "dictation/ScratchPadController.h"
#include "dictation/TransferTextController.h"
#include "lists/ShortcutsPopupController.h"
#include "platform/linux/X11Workspace.h"
#include "preferences/PreferencesWindowController.h"

namespace {

void settleWithServer()
{
    for (int i = 0; i < 5; ++i) {
        x11Sync();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

QWidget* visibleWindowNamed(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->objectName() == name) {
            return top;
        }
    }
    return nullptr;
}

struct Opening
{
    const char* name;
    // Opens the window as the user does and returns it.
    std::function<QWidget*(AppMenu&, QWidget* microphone)> open;
};

const Opening openings[] = {
    {"preferences",
     [](AppMenu&, QWidget*) -> QWidget* {
         WindowFactory::shared().openPreferencesWindow();
         return PreferencesWindowController::current();
     }},
    {"scratch pad",
     [](AppMenu&, QWidget*) -> QWidget* { return ScratchPadController::openWindow(QString(), nullptr); }},
    {"clipboard history", [](AppMenu&, QWidget*) -> QWidget* { return ClipboardHistory::openWindow(); }},
    {"shortcut picker",
     [](AppMenu&, QWidget*) -> QWidget* {
         // Its list request fails at once on loopback; the window opens all the same.
         Defaults::set(SettingsKeys::loginServer, QStringLiteral("https://127.0.0.1:1"));
         return ShortcutsPopupController::openWindow({});
     }},
    {"change password from the microphone window's menu",
     [](AppMenu& menu, QWidget* microphone) -> QWidget* {
         // The context menu opens over the microphone window.
         x11MovePointer(microphone->frameGeometry().center());
         settleWithServer();
         std::unique_ptr<QMenu> popup(menu.makePopupMenu());
         Q_EMIT popup->aboutToShow();
         EXPECT_EQ(menu.invokingWindow(), microphone);
         WindowFactory::shared().openChangePasswordWindow();
         return visibleWindowNamed(QStringLiteral("changePasswordViewController"));
     }},
};

// Windows that open without a saved place, on a real X server with a window manager, while the microphone window
// (which floats above everything) stands somewhere on the screen: each opens inside the screen and leaves the
// microphone window in sight.
class WindowPlacementX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server (run under Xvfb with a window manager)";
        }
        FakePlatform& platform = startAfresh();
        platform.setWorkspace(std::make_unique<X11Workspace>());
        m_menu = std::make_unique<AppMenu>();
        WindowFactory::shared().reset();
        PreferencesWindowController::registerPreferencesWindow(
            {[] { return std::optional<QStringList>(QStringList{QStringLiteral("Built-in Microphone")}); },
             [](const QString&) {}});
        AccountWindows::registerAccountWindows();
        m_microphone = std::make_unique<MicViewController>(MainWindowHooks{}, nullptr);
        new MainWindowFrame(m_microphone.get(), false);
    }

    void TearDown() override
    {
        if (IsSkipped()) {
            return;
        }
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top != m_microphone.get() && top->isVisible()) {
                top->close();
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_microphone.reset();
        WindowFactory::shared().reset();
        m_menu.reset();
        TransferTextController::shared().resetForTesting();
        FakePlatform::installFresh();
    }

    void showMicrophoneAt(const QPoint& topLeft)
    {
        m_microphone->move(topLeft);
        m_microphone->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_microphone.get()));
        ASSERT_TRUE(X11TargetWindow::waitFor([&] { return m_microphone->frameGeometry().topLeft() == topLeft; }));
        settleWithServer();
    }

    // Waits until the window manager has framed the window and it has settled where it was put.
    static void waitPlaced(QWidget* window)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(X11TargetWindow::waitFor([&] { return window->frameGeometry().top() < window->geometry().top(); }));
        settleWithServer();
        QTest::qWait(100);
        settleWithServer();
    }

    static void closeAndWait(QPointer<QWidget> window)
    {
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(X11TargetWindow::waitFor([&] { return window.isNull() || !window->isVisible(); }));
        settleWithServer();
    }

    std::unique_ptr<AppMenu> m_menu;
    std::unique_ptr<MicViewController> m_microphone;
};

TEST_F(WindowPlacementX11Test, AnOpeningWindowStaysOnTheScreenAndIsNotHiddenByTheMicrophoneWindow)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize micSize = m_microphone->size();
    const struct
    {
        const char* name;
        QPoint micAt;
    } places[] = {
        {"in the middle", screen.center() - QPoint(micSize.width() / 2, micSize.height() / 2)},
        {"at the right edge", QPoint(screen.right() + 1 - micSize.width(), screen.center().y())},
        {"in the top right corner", QPoint(screen.right() + 1 - micSize.width(), screen.top())},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        showMicrophoneAt(place.micAt);
        const QRect microphone = m_microphone->frameGeometry();
        for (const Opening& opening : openings) {
            SCOPED_TRACE(opening.name);
            // No place of its own yet (the windows keep theirs when they close).
            UserDefaults::resetForTests();
            QPointer<QWidget> window = opening.open(*m_menu, m_microphone.get());
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            // Once the window manager has framed it, it stays where it was put.
            ASSERT_TRUE(
                X11TargetWindow::waitFor([&] { return window->frameGeometry().top() < window->geometry().top(); }));
            settleWithServer();
            QTest::qWait(100);
            settleWithServer();
            const QRect frame = window->frameGeometry();
            EXPECT_TRUE(screen.contains(frame))
                << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
            // Where the screen has no room beside it, the window opens in front of it instead.
            if (frame.intersects(microphone)) {
                EXPECT_GT(x11StackingPlace(window->winId()), x11StackingPlace(m_microphone->winId()))
                    << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " under "
                    << microphone.x() << "," << microphone.y();
            }
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(X11TargetWindow::waitFor([&] { return window.isNull() || !window->isVisible(); }));
            settleWithServer();
        }
    }
}

// The clipboard history and the scratch pad reopen where the user left them, but the microphone window may have been
// dragged there since: then they open beside it instead of over its gear button and meter. A place it does not
// cover is kept to the pixel.
TEST_F(WindowPlacementX11Test, ASavedPlaceThatTheMicrophoneWindowWasMovedToIsLeftClearOfIt)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint saved = screen.topLeft() + QPoint(120, 100);
    const struct
    {
        const char* name;
        QString windowName;
        std::function<QWidget*()> open;
    } windows[] = {
        {"clipboard history", WindowPositions::kClipboardHistory, [] { return ClipboardHistory::openWindow(); }},
        {"scratch pad", WindowPositions::kScratchpadView,
         [] { return ScratchPadController::openWindow(QString(), nullptr); }},
    };
    const struct
    {
        const char* name;
        QPoint micAt;
        bool kept;
    } places[] = {
        {"dragged onto the saved place", saved + QPoint(80, 60), false},
        {"far from it", QPoint(screen.right() + 1 - m_microphone->width(), screen.bottom() + 1 - 200), true},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        showMicrophoneAt(place.micAt);
        const QRect microphone = m_microphone->frameGeometry();
        for (const auto& opening : windows) {
            SCOPED_TRACE(opening.name);
            UserDefaults::resetForTests();
            WindowPositions::saveWindowPosition(saved.x(), saved.y(), opening.windowName,
                                                WindowPositions::mainScreenName());
            QPointer<QWidget> window = opening.open();
            ASSERT_NE(window, nullptr);
            ASSERT_NO_FATAL_FAILURE(waitPlaced(window));
            const QRect frame = window->frameGeometry();
            const QString where = QStringLiteral("%1,%2 %3x%4 mic %5,%6")
                                      .arg(frame.x())
                                      .arg(frame.y())
                                      .arg(frame.width())
                                      .arg(frame.height())
                                      .arg(microphone.x())
                                      .arg(microphone.y());
            EXPECT_FALSE(frame.intersects(microphone)) << where.toStdString();
            EXPECT_TRUE(screen.contains(frame)) << where.toStdString();
            EXPECT_EQ(frame.topLeft() == saved, place.kept) << where.toStdString();
            closeAndWait(window);
        }
    }
}

// The picker keeps no place of its own: it opens beside the microphone window, at the same place each time.
TEST_F(WindowPlacementX11Test, ThePickerOpensBesideTheMicrophoneWindowEachTime)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    Defaults::set(SettingsKeys::loginServer, QStringLiteral("https://127.0.0.1:1"));
    for (const QPoint micAt : {screen.topLeft() + QPoint(500, 400), screen.topLeft() + QPoint(40, 40)}) {
        SCOPED_TRACE(micAt.x());
        showMicrophoneAt(micAt);
        const QRect microphone = m_microphone->frameGeometry();
        QList<QRect> frames;
        for (int time = 0; time < 2; ++time) {
            QPointer<QWidget> picker = ShortcutsPopupController::openWindow({});
            ASSERT_NO_FATAL_FAILURE(waitPlaced(picker));
            frames.append(picker->frameGeometry());
            closeAndWait(picker);
        }
        EXPECT_EQ(frames.at(0), frames.at(1));
        // Its frame is only estimated before it is first shown: the gap may come out a title bar wider.
        const int near = 2 * WindowPlacement::defaultGap;
        const QRect beside = microphone.adjusted(-near, -near, near, near);
        EXPECT_FALSE(frames.at(0).intersects(microphone));
        EXPECT_TRUE(frames.at(0).intersects(beside))
            << frames.at(0).x() << "," << frames.at(0).y() << " mic " << microphone.x() << "," << microphone.y();
    }
}

// Settings chosen from a floating window (the picker, the clipboard history) opens the preferences, focused, where
// every control can be seen: clear of our floating windows where the screen has room, else in front of them.
TEST_F(WindowPlacementX11Test, NoFloatingWindowOfOursCoversThePreferencesOpenedFromOne)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct
    {
        const char* name;
        std::function<QWidget*()> open;
    } openers[] = {
        {"clipboard history", [] { return ClipboardHistory::openWindow(); }},
        {"shortcut picker", [] { return ShortcutsPopupController::openWindow({}); }},
    };
    // In a corner, and in the middle of the screen, where the floating window beside it leaves the least room.
    for (const QPoint micAt : {screen.topLeft() + QPoint(40, 40), screen.center() - QPoint(130, 75)}) {
        showMicrophoneAt(micAt);
        for (const auto& opener : openers) {
            SCOPED_TRACE(std::string(opener.name) + " mic at " + std::to_string(micAt.x()));
            UserDefaults::resetForTests();
            Defaults::set(SettingsKeys::loginServer, QStringLiteral("https://127.0.0.1:1"));
            QPointer<QWidget> floating = opener.open();
            ASSERT_NO_FATAL_FAILURE(waitPlaced(floating));
            WindowFactory::shared().openPreferencesWindow();
            QPointer<QWidget> preferences = PreferencesWindowController::current();
            ASSERT_NE(preferences, nullptr);
            ASSERT_NO_FATAL_FAILURE(waitPlaced(preferences));
            const QRect frame = preferences->frameGeometry();
            EXPECT_TRUE(screen.contains(frame))
                << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
            const int place = x11StackingPlace(preferences->winId());
            for (const QWidget* other : WindowPlacement::floatingWindows(preferences)) {
                if (other->frameGeometry().intersects(frame)) {
                    EXPECT_LT(x11StackingPlace(other->winId()), place)
                        << other->objectName().toStdString() << " covers the preferences at " << frame.x() << ","
                        << frame.y();
                }
            }
            closeAndWait(preferences);
            closeAndWait(floating);
        }
    }
}

} // namespace
