/*
 * Tests the clipboard history window against fake platform services. Each test resets the fake
 * platform, the stored settings and the shared transfer controller, then opens the window through
 * the same static entry point the hot key and the menu use. Entries come from the clipboard
 * history setting, newest first. The tests read them back from the window's table, drive selection
 * and double clicks, and advance the fake scheduler so delayed pastes and target polling run.
 * Pastes are checked on the fake key synthesizer, and window lifetime through a guarded pointer
 * that becomes null once deferred deletion runs.
 */
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "FakeKeySynth.h"
#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "FakeWorkspace.h"
#include "core/Defaults.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "core/UserFunctionHelper.h"
#include "core/WindowPositions.h"
#include "dictation/ClipboardHistory.h"
#include "dictation/TransferTextController.h"

namespace {

class ClipboardHistoryTest : public ::testing::Test
{
protected:
    // Each test starts with the editor application in front, so the editor is what the transfer
    // controller holds as its last focused application when the window opens.
    void SetUp() override
    {
        FakePlatform::installFresh();
        UserDefaults::resetForTests();
        TransferTextController::shared().resetForTesting();
        workspace().frontmost = editor;
    }
    void TearDown() override
    {
        // Windows delete themselves on close, so the guarded pointer may already be null here.
        if (window) {
            window->close();
        }
        // Flushing deferred deletes destroys closed windows now, so none of them outlives this
        // test into the next fresh fake platform.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TransferTextController::shared().resetForTesting();
    }

    static FakeWorkspace& workspace() { return FakePlatform::current().fakeWorkspace(); }
    static FakeScheduler& scheduler() { return FakePlatform::current().fakeScheduler(); }

    // Opens the window as the hot key and the menu do, and lets it finish appearing.
    ClipboardHistory* open()
    {
        window = ClipboardHistory::openWindow();
        // Our own window is in front now; it never becomes the delivery target.
        workspace().frontmost = FakeWorkspace::app(QStringLiteral("Quillmarsh"), workspace().pid);
        // Processing events lets queued showing and activation work run before the test inspects
        // the window.
        QCoreApplication::processEvents();
        return window;
    }

    QStringList shownTexts() const
    {
        QStringList out;
        // Column 1 holds the entry text, and column 0 holds its one-based number, as the row test
        // checks.
        for (int row = 0; row < window->tableClipHistory()->rowCount(); ++row) {
            out.append(window->tableClipHistory()->item(row, 1)->text());
        }
        return out;
    }

    void select(int row) { window->tableClipHistory()->selectRow(row); }

    Workspace::Application editor = FakeWorkspace::app(QStringLiteral("Editor"), 100);
    Workspace::Application browser = FakeWorkspace::app(QStringLiteral("Browser"), 200);
    // The QPointer turns null when the window is deleted, which is how the tests observe that a
    // delivery closed it.
    QPointer<ClipboardHistory> window;
};

TEST_F(ClipboardHistoryTest, FreshInstallationListsNothingAndTheFirstDeliveryOneRow)
{
    open();
    EXPECT_EQ(window->numberOfRows(), 0);
    window->close();

    // The first addition starts from the setting's default of one empty text, which is no entry to show.
    UserFunctionHelper::addToClipboardHistory(QStringLiteral("first text"));
    // The new text is placed at the front, ahead of the default empty string. The window skips
    // that empty entry, which leaves one row.
    ASSERT_EQ(Defaults::get(SettingsKeys::clipboardHistory), (QStringList{QStringLiteral("first text"), QString()}));
    open();
    EXPECT_EQ(window->numberOfRows(), 1);
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("first text")});
}

TEST_F(ClipboardHistoryTest, RowsShowTheirNumberAndTextWithoutLeadingLineBreaks)
{
    // Only leading line breaks are trimmed for display, so "\n\n\nthird\nline" shows as
    // "third\nline" and the inner break stays.
    Defaults::set(SettingsKeys::clipboardHistory,
                  QStringList{QStringLiteral("\n\n\nthird\nline"), QStringLiteral("second"), QStringLiteral("first")});
    open();
    QTableWidget* table = window->tableClipHistory();
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("1"));
    EXPECT_EQ(table->item(2, 0)->text(), QStringLiteral("3"));
    EXPECT_EQ(shownTexts(),
              (QStringList{QStringLiteral("third\nline"), QStringLiteral("second"), QStringLiteral("first")}));
    // An unknown column name and a row past the end (row 3 of a three-row table) both give no
    // value instead of failing.
    EXPECT_FALSE(window->cellText(0, QStringLiteral("other")).has_value());
    EXPECT_FALSE(window->cellText(3, ClipboardHistory::itemNumberColumn).has_value());
}

TEST_F(ClipboardHistoryTest, DoubleClickDeliversTheWholeEntryToThePreviousApplicationAndCloses)
{
    Defaults::set(SettingsKeys::clipboardHistory, QStringList{QStringLiteral("\nnewest"), QStringLiteral("older")});
    open();
    select(0);
    QTest::mouseDClick(window->tableClipHistory()->viewport(), Qt::LeftButton, {},
                       window->tableClipHistory()->visualItemRect(window->tableClipHistory()->item(0, 1)).center());
    QCoreApplication::processEvents();
    // The paste is scheduled rather than immediate, so ten seconds of fake time let it run.
    scheduler().advance(10.0);

    FakeKeySynth& keys = FakePlatform::current().fakeKeySynth();
    // The pasted text is the stored entry with its leading line break, even though the table
    // showed it trimmed.
    ASSERT_EQ(keys.pastedTexts(), QStringList{QStringLiteral("\nnewest")});
    // The paste is aimed at the editor that was in front before the window opened, not at the
    // window's own application.
    EXPECT_EQ(keys.ofKind(FakeKeySynth::Kind::Paste).first().frontmost, editor);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(ClipboardHistoryTest, DoubleClickWithoutASelectionDoesNothing)
{
    Defaults::set(SettingsKeys::clipboardHistory, QStringList{QStringLiteral("only")});
    open();
    window->tableClipHistory()->clearSelection();
    // With nothing selected, the handler pastes nothing and the window stays open.
    window->tableViewDoubleClick();
    scheduler().advance(10.0);
    EXPECT_TRUE(FakePlatform::current().fakeKeySynth().events.isEmpty());
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ClipboardHistoryTest, TargetFollowsTheFrontmostApplicationOnlyWhilePolling)
{
    // Each pass resets the controller and puts the editor in front, so the remembered application
    // starts as the editor for both settings.
    for (bool polling : {false, true}) {
        SCOPED_TRACE(polling ? "polling" : "not polling");
        Defaults::set(SettingsKeys::pollForLastTarget, polling);
        Defaults::set(SettingsKeys::clipboardHistory, QStringList{QStringLiteral("entry")});
        workspace().frontmost = editor;
        TransferTextController::shared().resetForTesting();
        open();
        EXPECT_EQ(window->isPollingTarget(), polling);
        workspace().frontmost = browser;
        // One second of fake time is enough for a polling window to pick up the browser now in
        // front; a window that is not polling keeps the editor.
        scheduler().advance(1.0);
        EXPECT_EQ(TransferTextController::shared().lastFocusedApplication(), polling ? browser : editor);

        select(0);
        window->tableViewDoubleClick();
        // After a delivery, the window has either stopped polling or is already gone.
        EXPECT_FALSE(window && window->isPollingTarget());
        scheduler().advance(10.0);
        // Deleting the closed window here keeps it from overlapping the next pass's window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ClipboardHistoryTest, PositionIsKeptForTheSameScreenOnly)
{
    open();
    window->move(120, 140);
    const QPoint saved = window->pos();
    window->close();
    // Closing saves the position under the main screen's name.
    EXPECT_EQ(WindowPositions::restoreWindowPosition(WindowPositions::kClipboardHistory).screen,
              WindowPositions::mainScreenName());

    open();
    EXPECT_EQ(window->pos(), saved);
    window->close();

    // A position saved for another screen name is not used, and the window opens at (30, 30)
    // instead.
    WindowPositions::saveWindowPosition(300, 300, WindowPositions::kClipboardHistory, QStringLiteral("Elsewhere"));
    open();
    EXPECT_EQ(window->pos(), QPoint(30, 30));
}

TEST_F(ClipboardHistoryTest, EachOpeningIsANewFloatingWindow)
{
    // openWindow never hands back an open window; each call makes a new one that stays on top and
    // deletes itself on close.
    QPointer<ClipboardHistory> first = ClipboardHistory::openWindow();
    QPointer<ClipboardHistory> second = ClipboardHistory::openWindow();
    EXPECT_NE(first, second);
    for (ClipboardHistory* w : {first.data(), second.data()}) {
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose));
        w->close();
    }
}

} // namespace
