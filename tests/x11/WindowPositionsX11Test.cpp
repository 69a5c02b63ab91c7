#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "X11Input.h"
#include "X11TargetWindow.h"
#include "X11TestSupport.h"
#include "core/WindowPositions.h"
#include "dictation/ClipboardHistory.h"
#include "dictation/ScratchPadController.h"
#include "dictation/TransferTextController.h"

namespace {

void settleWithServer()
{
    for (int i = 0; i < 5; ++i) {
        x11Sync();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The window manager has put its frame (title bar) around the window.
bool hasFrame(const QWidget* window)
{
    return window->frameGeometry().top() < window->geometry().top();
}

struct Opener
{
    const char* name;
    std::function<QWidget*()> open;
};

// The windows that remember their place, on a real X server with a window manager that gives them a title bar: the
// user moves one by its title bar, closes it, and opens it again and again.
class WindowPositionsX11Test : public ::testing::TestWithParam<Opener>
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server (run under Xvfb with a window manager)";
        }
        startAfresh();
    }

    void TearDown() override
    {
        if (IsSkipped()) {
            return;
        }
        if (m_window) {
            m_window->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TransferTextController::shared().resetForTesting();
        FakePlatform::installFresh();
    }

    // Opens the window and waits until it is on the screen in its frame and has taken its saved place.
    QWidget* openAndSettle()
    {
        m_window = GetParam().open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window));
        EXPECT_TRUE(X11TargetWindow::waitFor([&] { return m_window && hasFrame(m_window); }));
        settleWithServer();
        return m_window;
    }

    void closeAndWait()
    {
        QPointer<QWidget> closing = m_window;
        m_window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(X11TargetWindow::waitFor([&] { return closing.isNull(); }));
        settleWithServer();
    }

    QPointer<QWidget> m_window;
};

TEST_P(WindowPositionsX11Test, AWindowOpensAgainExactlyWhereTheUserLeftIt)
{
    QWidget* window = openAndSettle();
    // The user drags it by the middle of its title bar.
    const QRect frame = window->frameGeometry();
    const QPoint grip(frame.center().x(), (frame.top() + window->geometry().top()) / 2);
    const QPoint by(37, 53);
    x11MovePointer(grip);
    x11Button(1, true);
    settleWithServer();
    x11MovePointer(grip + QPoint(10, 10));
    settleWithServer();
    x11MovePointer(grip + by);
    settleWithServer();
    x11Button(1, false);
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return window->frameGeometry().topLeft() == frame.topLeft() + by; }))
        << "the window manager did not move the window";
    const QRect left = window->frameGeometry();
    const QRect leftInside = window->geometry();
    closeAndWait();

    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        window = openAndSettle();
        EXPECT_TRUE(X11TargetWindow::waitFor([&] { return window->frameGeometry() == left; }))
            << "frame at " << window->frameGeometry().x() << "," << window->frameGeometry().y() << ", left at "
            << left.x() << "," << left.y();
        EXPECT_EQ(window->geometry(), leftInside);
        closeAndWait();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowPositionsX11Test,
    ::testing::Values(Opener{"ScratchPad",
                             [] {
                                 return static_cast<QWidget*>(ScratchPadController::openWindow(QString(), nullptr));
                             }},
                      Opener{"ClipboardHistory", [] { return static_cast<QWidget*>(ClipboardHistory::openWindow()); }}),
    [](const ::testing::TestParamInfo<Opener>& info) { return std::string(info.param.name); });

} // namespace
