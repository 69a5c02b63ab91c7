/*
 * Tests the frame around the signed-in main window: its right-click and tray menus, what closing
 * does with and without a tray, the second-start and quit paths through the application delegate,
 * and how the window is shaped with and without a compositor. Every test builds the frame through
 * frame(), which loads the window from the mic-view fixture, wraps it in a MainWindowFrame and
 * shows it. The fixture's AppDelegate records exit statuses in exits instead of ending the
 * process, so quitting can be asserted. titles() flattens a menu into strings so expected menus
 * read as plain lists.
 */
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <gtest/gtest.h>

#include "FakeSingleInstance.h"
#include "MicViewControllerTestFixture.h"
#include "core/AppDelegate.h"
#include "core/AppMenu.h"
#include "core/WindowPositions.h"
#include "dictation/MainWindowFrame.h"

namespace {

// The titles of a menu's items as they read (without the marker of an underlined letter); submenus as "title >".
QStringList titles(const QMenu& menu)
{
    // Separators become "-", and submenus become their text with the '&' markers removed plus "
    // >", so "&Manage" reads "Manage >"; plain actions keep their text unchanged.
    QStringList out;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            out.append(QStringLiteral("-"));
        } else if (action->menu()) {
            out.append(QString(action->text()).remove(QLatin1Char('&')) + QStringLiteral(" >"));
        } else {
            out.append(action->text());
        }
    }
    return out;
}

// A signed-in main window with its frame, under a running application delegate whose process end is recorded.
class MainWindowFrameTest : public MicViewControllerTest
{
protected:
    void SetUp() override
    {
        MicViewControllerTest::SetUp();
        // The delegate is made after the base fixture is up, and its process exit is replaced by a
        // recorder, so terminate() appends a status instead of stopping the test run.
        m_delegate = std::make_unique<AppDelegate>();
        m_delegate->setProcessExit([this](int status) { exits.append(status); });
    }
    void TearDown() override
    {
        // The window is released before the delegate, and both before the base fixture's own
        // teardown.
        m_window.reset();
        m_delegate.reset();
        MicViewControllerTest::TearDown();
    }

    MainWindowFrame& frame(bool trayAvailable)
    {
        load();
        // load() must run first so window() exists for the frame to wrap; the caller gets a
        // reference to the frame made here.
        auto* made = new MainWindowFrame(&window(), trayAvailable);
        window().show();
        return *made;
    }

    std::unique_ptr<AppDelegate> m_delegate;
    QList<int> exits;
};

TEST_F(MainWindowFrameTest, ARightClickOnTheWindowOffersTheApplicationAndManageMenus)
{
    frame(false);
    MainMenuHelper::enableMenuItems();
    QStringList shown;
    bool manageEnabled = false;
    // The zero-delay timer is queued before the event is sent, so it runs while the popup is up;
    // it reads the popup's titles and whether its last item is enabled, then closes it so the test
    // can go on.
    QTimer::singleShot(0, [&] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            shown = titles(*popup);
            manageEnabled = popup->actions().last()->isEnabled();
            popup->close();
        }
    });
    // On a button: the window's menu is reached from anywhere in it.
    auto* button = window().findChild<QPushButton*>(QStringLiteral("micButton"));
    // The event is aimed at a point inside the mic button, with its global position mapped from
    // that same point.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(button, &event);

    EXPECT_EQ(shown, (QStringList{QStringLiteral("Quillmarsh >"), QStringLiteral("Manage >")}));
    EXPECT_TRUE(manageEnabled);
    // The application menu in it is the shared one, so its commands (Change Password, Upload Logs...) act.
    const std::unique_ptr<QMenu> menu(MainWindowFrame::makeContextMenu());
    // makeContextMenu() hands back a new menu that the unique_ptr deletes; its first submenu must
    // be the delegate's own application menu.
    EXPECT_EQ(menu->actions().first()->menu(), m_delegate->mainMenu().applicationMenu());
}

TEST_F(MainWindowFrameTest, TheTrayMenuShowsTheWindowAndTheSameMenus)
{
    MainWindowFrame& made = frame(true);
    ASSERT_NE(made.trayMenu(), nullptr);
    EXPECT_EQ(titles(*made.trayMenu()), (QStringList{MainWindowFrame::showWindowTitle, QStringLiteral("-"),
                                                     QStringLiteral("Quillmarsh >"), QStringLiteral("Manage >")}));
    window().hide();
    // The tray menu's first item is the show-window entry, so triggering it on the hidden window
    // must make it visible again.
    made.trayMenu()->actions().first()->trigger();
    EXPECT_TRUE(window().isVisible());
}

TEST_F(MainWindowFrameTest, ClosingHidesToTheTrayOrElseQuits)
{
    struct Case
    {
        bool tray;
        bool visibleAfter;
        QList<int> exitsAfter;
    };
    // With a tray, closing only hides and nothing exits; without one, the delegate terminates and
    // records exit status 0.
    const Case cases[] = {{true, false, {}}, {false, false, {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tray ? "with a tray" : "without a tray");
        exits.clear();
        // Each case gets a fresh delegate, so isTerminating() from the previous case does not
        // carry over.
        m_delegate = std::make_unique<AppDelegate>();
        m_delegate->setProcessExit([this](int status) { exits.append(status); });
        MainWindowFrame& made = frame(c.tray);
        made.windowCloseRequested();
        // Lets queued hide or quit work run before the window's state is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(window().isVisible(), c.visibleAfter);
        EXPECT_EQ(exits, c.exitsAfter);
        EXPECT_EQ(m_delegate->isTerminating(), !c.tray);
    }
}

TEST_F(MainWindowFrameTest, ASecondStartShowsTheHiddenWindow)
{
    frame(true);
    window().hide();
    // The delegate's launch step comes first; the fake single-instance channel then delivers an
    // empty message, as a second start would, which must bring the hidden window back.
    m_delegate->applicationWillFinishLaunching();
    platform().fakeSingleInstance().deliver(QString());
    EXPECT_TRUE(window().isVisible());
}

TEST_F(MainWindowFrameTest, QuitSavesTheWindowPosition)
{
    frame(false);
    window().move(321, 234);
    // The move is processed before reading the geometry, and the saved position is compared with
    // the frame's top-left, not the client area's.
    QCoreApplication::processEvents();
    const QPoint where = window().frameGeometry().topLeft();
    m_delegate->terminate();
    EXPECT_EQ(exits, QList<int>{0});
    const WindowPositions::Saved saved = WindowPositions::restoreWindowPosition(WindowPositions::kMainView);
    EXPECT_DOUBLE_EQ(saved.x, where.x());
    EXPECT_DOUBLE_EQ(saved.y, where.y());
}

} // namespace

TEST_F(MainWindowFrameTest, WithoutACompositorTheWindowIsCutToItsRoundedPanel)
{
    frame(false);
    auto* panel = window().findChild<QWidget*>(QStringLiteral("mainView"));
    ASSERT_NE(panel, nullptr);
    QCoreApplication::processEvents();
    // The mask is checked at the first width and again 90 pixels wider, so it must follow a
    // resize.
    for (const int grow : {0, 90}) {
        SCOPED_TRACE(grow);
        window().resize(window().width() + grow, window().height());
        QCoreApplication::processEvents();
        const QRegion mask = window().mask();
        ASSERT_FALSE(mask.isEmpty());
        const QRect drawn(panel->mapTo(&window(), QPoint(0, 0)), panel->size());
        // The corners outside the rounded outline, and the margin around the panel, are not part of the window...
        for (const QPoint corner : {drawn.topLeft(), drawn.topRight(), drawn.bottomLeft(), drawn.bottomRight(),
                                    QPoint(0, 0), QPoint(window().width() - 1, window().height() - 1)}) {
            EXPECT_FALSE(mask.contains(corner)) << corner.x() << "," << corner.y();
        }
        // ...while the panel's middle and the middles of its edges are.
        const QPoint middle = drawn.center();
        for (const QPoint inside : {middle, QPoint(middle.x(), drawn.top()), QPoint(middle.x(), drawn.bottom()),
                                    QPoint(drawn.left(), middle.y()), QPoint(drawn.right(), middle.y())}) {
            EXPECT_TRUE(mask.contains(inside)) << inside.x() << "," << inside.y();
        }
    }
}

TEST_F(MainWindowFrameTest, WithACompositorTheCornersAreTransparentInstead)
{
    // The compositor flag is set before frame() builds the frame, so the frame chooses
    // translucency over a mask.
    FakePlatform::current().fakeWorkspace().compositor = true;
    MainWindowFrame& made = frame(false);
    EXPECT_FALSE(made.isShapedByMask());
    EXPECT_TRUE(window().mask().isEmpty());
    EXPECT_TRUE(window().testAttribute(Qt::WA_TranslucentBackground));
}
