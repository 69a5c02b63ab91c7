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
#include "account/AccountWindows.h"
#include "core/AppMenu.h"
#include "core/UserDefaults.h"
#include "core/WindowFactory.h"
#include "dictation/ClipboardHistory.h"
#include "dictation/DictationState.h"
#include "dictation/MainWindowFrame.h"
#include "dictation/MainWindowHooks.h"
#include "dictation/MicViewController.h"
#include "dictation/ScratchPadController.h"
#include "dictation/TransferTextController.h"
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
        UserDefaults::resetForTests();
        TransferTextController::shared().resetForTesting();
        DictationState::scratchPadOpen = false;
        FakePlatform& platform = FakePlatform::installFresh();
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

    std::unique_ptr<AppMenu> m_menu;
    std::unique_ptr<MicViewController> m_microphone;
};

TEST_F(WindowPlacementX11Test, AnOpeningWindowStaysOnTheScreenAndOffTheMicrophoneWindow)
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
            EXPECT_FALSE(frame.intersects(microphone))
                << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " over "
                << microphone.x() << "," << microphone.y();
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(X11TargetWindow::waitFor([&] { return window.isNull() || !window->isVisible(); }));
            settleWithServer();
        }
    }
}

} // namespace
