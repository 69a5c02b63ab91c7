#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "FakeDialogs.h"
#include "FakePlatform.h"
#include "X11Input.h"
#include "X11TestSupport.h"
#include "core/AppDelegate.h"
#include "core/AppMenu.h"
#include "core/Defaults.h"
#include "core/NetworkMonitor.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "core/WindowFactory.h"
#include "dictation/MainWindowFrame.h"
#include "dictation/MainWindowHooks.h"
#include "dictation/MicViewController.h"
#include "platform/linux/LocalSingleInstance.h"
#include "platform/linux/X11Workspace.h"

namespace {

// Gives the window manager and this client every event the click caused: round trips to the server with the
// event loop turned in between (the window manager answers a click before the client sees it).
void settleWithServer()
{
    for (int i = 0; i < 5; ++i) {
        x11Sync();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

bool isViewable(QWidget* window)
{
    return x11IsViewable(window->winId());
}

// The signed-in microphone window with its frame, in front of a target application that has the focus.
class MainWindowFrameX11Test : public X11TargetTest
{
protected:
    void SetUp() override
    {
        X11TargetTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        UserDefaults::resetForTests();
        FakePlatform& platform = FakePlatform::installFresh();
        m_dialogs = &platform.fakeDialogs();
        platform.setWorkspace(std::make_unique<X11Workspace>());
        NetworkMonitor::shared().resetForTesting();
        NetworkMonitor::shared().startMonitoring();
        Defaults::set(SettingsKeys::recordingBehaviour, RecordingBehaviour::pushandhold);
        m_delegate = std::make_unique<AppDelegate>();
        m_delegate->setProcessExit([this](int status) { exits.append(status); });

        m_target = startTarget(QStringLiteral("Focus Target"));
        m_window = std::make_unique<MicViewController>(MainWindowHooks{}, nullptr);
        new MainWindowFrame(m_window.get(), false);
        m_window->move(40, 40);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        settleWithServer();
        ASSERT_TRUE(waitFrontmost(m_target->pid())) << "showing the window took the focus";
    }

    void TearDown() override
    {
        if (IsSkipped()) {
            return;
        }
        m_window.reset();
        m_delegate.reset();
        NetworkMonitor::shared().resetForTesting();
        FakePlatform::installFresh();
    }

    QPoint buttonCentre(const char* name) const
    {
        auto* button = m_window->findChild<QWidget*>(QString::fromLatin1(name));
        return button->mapToGlobal(button->rect().center());
    }

    FakeDialogs* m_dialogs = nullptr;
    QList<int> exits;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<X11TargetWindow> m_target;
    std::unique_ptr<MicViewController> m_window;
};

TEST_F(MainWindowFrameX11Test, AClickOnTheWindowLeavesTheFocusWithTheTarget)
{
    const quint64 focusBefore = x11InputFocus();
    x11Click(buttonCentre("micButton"), 1);
    // The click reached the button (in push-and-hold it only says so)...
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return !m_dialogs->alerts.isEmpty(); }));
    settleWithServer();
    // ...and the focus, where the text will go, stayed with the target.
    EXPECT_EQ(x11InputFocus(), focusBefore);
    const auto front = workspace.frontmostApplication();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->pid, m_target->pid());
}

// A point of the window's background, away from its buttons and labels: where a press drags the window.
QPoint backgroundPoint(QWidget* window)
{
    const QWidget* panel = window->findChild<QWidget*>(QStringLiteral("mainView"));
    const QWidget* drag = window->findChild<QWidget*>(QStringLiteral("mainWindow"));
    for (int y = 2; y < window->height(); y += 3) {
        for (int x = 2; x < window->width(); x += 3) {
            const QWidget* under = window->childAt(x, y);
            if (under && (under == panel || under == drag) &&
                (window->mask().isEmpty() || window->mask().contains(QPoint(x, y)))) {
                return window->mapToGlobal(QPoint(x, y));
            }
        }
    }
    return {};
}

TEST_F(MainWindowFrameX11Test, AClickWhosePressAndReleaseComeTogetherLeavesTheWindowWhereItWas)
{
    const QPoint point = backgroundPoint(m_window.get());
    ASSERT_FALSE(point.isNull());
    const QPoint before = m_window->frameGeometry().topLeft();
    // Press and release in one go, as xdotool and some touchpads send them.
    x11Click(point, 1);
    settleWithServer();
    // The pointer then goes on its way with no button held: the window must not follow it.
    for (const QPoint step : {QPoint(60, 40), QPoint(160, 120), QPoint(260, 200)}) {
        x11MovePointer(point + step);
        settleWithServer();
    }
    QTest::qWait(200);
    settleWithServer();
    EXPECT_EQ(m_window->frameGeometry().topLeft(), before);
}

TEST_F(MainWindowFrameX11Test, ADragMovesTheWindowUntilTheButtonIsReleased)
{
    const QPoint point = backgroundPoint(m_window.get());
    ASSERT_FALSE(point.isNull());
    const QPoint before = m_window->frameGeometry().topLeft();
    x11MovePointer(point);
    x11Button(1, true);
    settleWithServer();
    for (const QPoint step : {QPoint(10, 5), QPoint(50, 30), QPoint(90, 70)}) {
        x11MovePointer(point + step);
        settleWithServer();
    }
    ASSERT_TRUE(X11TargetWindow::waitFor([&] {
        return m_window->frameGeometry().topLeft() == before + QPoint(90, 70);
    })) << "the window did not follow the drag";
    x11Button(1, false);
    settleWithServer();
    x11MovePointer(point + QPoint(300, 250));
    settleWithServer();
    QTest::qWait(200);
    settleWithServer();
    EXPECT_EQ(m_window->frameGeometry().topLeft(), before + QPoint(90, 70));
}

TEST_F(MainWindowFrameX11Test, ARightClickShowsTheApplicationAndManageMenus)
{
    MainMenuHelper::enableMenuItems();
    // The menu runs its own event loop until it closes: it is read and closed from a timer inside that loop.
    QStringList titles;
    bool holdsChangePassword = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup || !popup->isVisible()) {
            return;
        }
        for (const QAction* action : popup->actions()) {
            // As the titles read, without the marker of their underlined letter.
            const QString title = QString(action->text()).remove(QLatin1Char('&'));
            titles.append(action->menu() ? title + QStringLiteral(" >") : title);
        }
        const QMenu* application = popup->actions().first()->menu();
        holdsChangePassword =
            application && application->actions().contains(m_delegate->mainMenu().changePasswordMenuItem());
        popup->close();
        probe.stop();
    });
    probe.start(20);
    x11Click(buttonCentre("micButton"), 3);
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return !titles.isEmpty(); }));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Quillmarsh >"), QStringLiteral("Manage >")}));
    EXPECT_TRUE(holdsChangePassword);
}

TEST_F(MainWindowFrameX11Test, ASecondStartShowsTheWindowAgain)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString socket = folder.filePath(QStringLiteral("instance.socket"));
    FakePlatform::current().setSingleInstance(std::make_unique<LocalSingleInstance>(socket));
    ASSERT_TRUE(Platform::current().singleInstance().becomePrimary());
    m_delegate->applicationWillFinishLaunching();

    // Hidden (to the tray, or behind a close): a later start without a link brings it back.
    m_window->hide();
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return !isViewable(m_window.get()); }));
    LocalSingleInstance later(socket);
    ASSERT_FALSE(later.becomePrimary());
    ASSERT_TRUE(later.sendToPrimary(QString()));

    EXPECT_TRUE(X11TargetWindow::waitFor([&] { return m_window->isVisible() && isViewable(m_window.get()); }));
    settleWithServer();
    EXPECT_TRUE(waitFrontmost(m_target->pid())) << "showing the window again took the focus";
}

TEST_F(MainWindowFrameX11Test, TheWindowManagersCloseQuitsWhenThereIsNoTray)
{
    x11SendDeleteWindow(m_window->winId());
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return !exits.isEmpty(); }));
    EXPECT_EQ(exits, QList<int>{0});
}

TEST_F(MainWindowFrameX11Test, TheSignInWindowsCloseButtonDoesWhatItsCloseDoes)
{
    int closes = 0;
    WindowFactory::shared().loginViewController = [&](bool, const WindowFactory::LaunchParams&) {
        auto* view = new QWidget;
        auto* close = new QPushButton(QStringLiteral("Close"), view);
        close->setObjectName(QStringLiteral("closeButtonOutlet"));
        QObject::connect(close, &QPushButton::clicked, [&] { ++closes; });
        return view;
    };
    m_delegate->showLoginWindow(false);
    QWidget* window = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->objectName() == QLatin1String("Main Window")) {
            window = top;
        }
    }
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));

    x11SendDeleteWindow(window->winId());
    EXPECT_TRUE(X11TargetWindow::waitFor([&] { return closes == 1; }));
    WindowFactory::shared().reset();
    window->close();
}

} // namespace
