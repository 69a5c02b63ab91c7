#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <memory>
#include <vector>

#include "FakeRelauncher.h"
#include "MicViewControllerTestFixture.h"
#include "core/AppDelegate.h"
#include "core/AppMenu.h"
#include "core/DataManager.h"
#include "dictation/GearMenu.h"
#include "dictation/ScratchPadController.h"

// The scratch pad with the rest of the program around it: the main window that opens it and takes its results,
// and the application that quits, signs out and starts again.
namespace {

class ScratchPadWithTheProgramTest : public MicViewControllerTest
{
protected:
    void TearDown() override
    {
        platform().fakeDialogs().confirmAnswers.clear();
        m_app.reset();
        MicViewControllerTest::TearDown();
    }

    // A running program: the application, its main window on screen.
    void startProgram()
    {
        m_app = std::make_unique<AppDelegate>();
        m_app->setProcessExit([this](int status) { exits.append(status); });
        load();
        window().show();
        settle();
    }

    static QList<ScratchPadController*> openScratchPads()
    {
        QList<ScratchPadController*> pads;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* pad = qobject_cast<ScratchPadController*>(widget); pad && pad->isVisible()) {
                pads.append(pad);
            }
        }
        return pads;
    }
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    static FakeDialogs& dialogs() { return platform().fakeDialogs(); }
    static QString storedSettings()
    {
        QFile file(UserDefaults::standard().fileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    std::unique_ptr<AppDelegate> m_app;
    QList<int> exits;
};

} // namespace

// The user is asked once whether the scratch pad's text may go. Cancel keeps the program as it was: running,
// signed in, every window open; OK lets it go, without a second question.
TEST_F(ScratchPadWithTheProgramTest, CancelOnTheScratchPadsQuestionStopsQuitAndSignOut)
{
    struct Case
    {
        const char* name;
        bool signOut;
        bool gearMenu;
    };
    const Case cases[] = {
        {"Quit, application menu", false, false},
        {"Quit, gear menu", false, true},
        {"Sign Out, application menu", true, false},
        {"Sign Out, gear menu", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetPlatform();
        exits.clear();
        Defaults::set(SettingsKeys::isLoggedIn, true);
        Defaults::set(SettingsKeys::remember, true);
        startProgram();
        window().openScratchPadWithText(QStringLiteral("Dear [Name], notes"));
        settle();
        const QPointer<ScratchPadController> pad = window().scratchpadController();
        ASSERT_TRUE(pad);
        const auto choose = [&] {
            if (c.gearMenu) {
                const std::unique_ptr<QMenu> menu(GearMenu::makeMenu(window()));
                for (QAction* action : menu->actions()) {
                    if (action->text() == (c.signOut ? QStringLiteral("Sign Out") : QStringLiteral("Quit"))) {
                        action->trigger();
                    }
                }
            } else {
                AppMenu& menu = m_app->mainMenu();
                (c.signOut ? menu.signOutMenuItem() : menu.quitAppMenuItem())->trigger();
            }
            settle();
            flushDeletes();
        };

        dialogs().confirmAnswers = {false};
        choose();
        EXPECT_EQ(dialogs().confirms.size(), 1);
        EXPECT_TRUE(exits.isEmpty());
        ASSERT_TRUE(pad);
        EXPECT_TRUE(pad->isVisible());
        EXPECT_EQ(pad->content(), QStringLiteral("Dear [Name], notes"));
        EXPECT_TRUE(window().isVisible());
        EXPECT_FALSE(m_app->isTerminating());
        EXPECT_TRUE(platform().fakeRelauncher().calls.isEmpty());
        EXPECT_TRUE(Defaults::get(SettingsKeys::isLoggedIn));
        EXPECT_TRUE(Defaults::get(SettingsKeys::remember));

        dialogs().confirmAnswers = {true};
        choose();
        EXPECT_EQ(dialogs().confirms.size(), 2);
        EXPECT_EQ(exits, QList<int>{0});
        EXPECT_FALSE(pad);
        EXPECT_EQ(platform().fakeRelauncher().calls.size(), c.signOut ? 1 : 0);
        EXPECT_EQ(Defaults::get(SettingsKeys::isLoggedIn), !c.signOut);
        m_app.reset();
    }
}

// A template chosen while the scratch pad is open goes into that scratch pad at its caret, or after the field that
// holds the caret, never splitting a field; its first field is selected; no second scratch pad covers the first, and
// the next results still go to it.
TEST_F(ScratchPadWithTheProgramTest, ATemplateChosenWhileTheScratchPadIsOpenGoesIntoItAtItsCaret)
{
    struct Case
    {
        const char* name;
        QString text;
        // The caret, or a selection from `from` to `to`.
        int from;
        int to;
        QString content;
        // The field selected afterwards.
        int selectedFrom;
        QString selected;
    };
    const QString dear = QStringLiteral("Dear [Name], notes");
    const QString followUp = QStringLiteral("Follow-up visit for [[Name]] in [[Weeks]] weeks.");
    const std::vector<Case> cases = {
        {"caret at the end", dear, 18, 18, QStringLiteral("Dear [Name], notesBP [sys]/[dia]"), 22,
         QStringLiteral("sys")},
        {"caret before a field", dear, 5, 5, QStringLiteral("Dear BP [sys]/[dia][Name], notes"), 9,
         QStringLiteral("sys")},
        {"a selection outside the fields, which stays", dear, 0, 4, QStringLiteral("DearBP [sys]/[dia] [Name], notes"),
         8, QStringLiteral("sys")},
        {"caret in a field", dear, 8, 8, QStringLiteral("Dear [Name]BP [sys]/[dia], notes"), 15, QStringLiteral("sys")},
        {"a selection in a field", dear, 6, 10, QStringLiteral("Dear [Name]BP [sys]/[dia], notes"), 15,
         QStringLiteral("sys")},
        {"a double field selected as the pad opened", followUp, 22, 26,
         QStringLiteral("Follow-up visit for [[Name]]BP [sys]/[dia] in [[Weeks]] weeks."), 32, QStringLiteral("sys")},
        {"caret between a double field's closing brackets", followUp, 27, 27,
         QStringLiteral("Follow-up visit for [[Name]]BP [sys]/[dia] in [[Weeks]] weeks."), 32, QStringLiteral("sys")},
    };
    Shortcuts bp;
    bp.spokenForm = QStringLiteral("blood pressure");
    bp.quickTypeName = QStringLiteral("Template");
    bp.writtenForm = QStringLiteral("BP [sys]/[dia]");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetPlatform();
        DataManager::shared().localShortcutList = QList<Shortcuts>{bp};
        startProgram();
        window().openScratchPadWithText(c.text);
        settle();
        const QPointer<ScratchPadController> pad = window().scratchpadController();
        ASSERT_TRUE(pad);
        QTextCursor cursor = pad->textView()->textCursor();
        cursor.setPosition(c.from);
        cursor.setPosition(c.to, QTextCursor::KeepAnchor);
        pad->textView()->setTextCursor(cursor);

        NotificationCenter::shared().post(NotificationNames::externalSCCall,
                                          {{NotificationUserInfoKeys::shortcutName, QStringLiteral("blood pressure")}});
        settle();
        EXPECT_EQ(openScratchPads(), QList<ScratchPadController*>{pad.data()});
        EXPECT_EQ(window().scratchpadController(), pad.data());
        EXPECT_EQ(pad->content().toStdString(), c.content.toStdString());
        const QTextCursor now = pad->textView()->textCursor();
        EXPECT_EQ(now.selectionStart(), c.selectedFrom);
        EXPECT_EQ(now.selectedText(), c.selected);

        // The next dictation's words go into the same scratch pad, in place of the selected field.
        startAnsweredRecording();
        stopRecording();
        socket().finalText(QStringLiteral("120"));
        clock().advance(MicViewController::finalTextDelay + 1.0);
        settle();
        EXPECT_TRUE(pad->content().contains(QStringLiteral("BP [120 ]/[dia]"))) << pad->content().toStdString();
        EXPECT_EQ(openScratchPads(), QList<ScratchPadController*>{pad.data()});

        dialogs().confirmAnswers = {true};
        pad->close();
        flushDeletes();
        m_app.reset();
        m_window.reset();
    }
}

// While a dictation comes into the scratch pad the user goes on writing in it: what they type, delete or select
// stays as they left it, and each result replaces only the dictation's own text. The pad holds "Note: " with the
// caret at its end; the dictation shows "pain", then "pain in", and ends with "Pain in.". Typing inside the
// dictation's text is the user's too: it follows the dictation's text, which the next result replaces whole. Text the
// user drags past the dictation's words stays where they drop it, and the words stay the dictation's.
TEST_F(ScratchPadWithTheProgramTest, WhatTheUserWritesDuringADictationStaysWhereTheyPutIt)
{
    enum class When { beforeTheFirstResult, afterFirstPartial, afterSecondPartial, whileTheFinalTextIsHeldBack };
    struct Case
    {
        const char* name;
        When when;
        // Where the user clicks first; -1 for the end of the text.
        int at;
        int backspaces;
        // Characters selected to the right of the click.
        int select;
        QString typed;
        QString content;
        int anchor;
        int caret;
        // The typed text goes in by a paste instead.
        bool paste = false;
        // The selected characters are dragged and dropped here instead (a position before they go).
        int dropAt = -1;
        // Text after the caret as the dictation starts.
        QString following = {};
    };
    const QString leftKnee = QStringLiteral("left knee");
    const std::vector<Case> cases = {
        // The dictation goes in where the typing left the caret.
        {"typing before the first result", When::beforeTheFirstResult, -1, 0, 0, QStringLiteral("left knee "),
         QStringLiteral("Note: left knee Pain in. "), 25, 25},
        {"typing before the dictated text", When::afterSecondPartial, 6, 0, 0, QStringLiteral("left "),
         QStringLiteral("Note: left Pain in. "), 11, 11},
        {"typing after it", When::afterSecondPartial, -1, 0, 0, leftKnee, QStringLiteral("Note: Pain in. left knee"),
         24, 24},
        {"typing between two partials", When::afterFirstPartial, -1, 0, 0, leftKnee,
         QStringLiteral("Note: Pain in. left knee"), 24, 24},
        {"typing while the final text is held back", When::whileTheFinalTextIsHeldBack, -1, 0, 0, leftKnee,
         QStringLiteral("Note: Pain in. left knee"), 24, 24},
        {"a deletion of earlier text", When::afterFirstPartial, 4, 4, 0, QString(), QStringLiteral(": Pain in. "), 0,
         0},
        {"typing inside the dictated text", When::afterFirstPartial, 8, 0, 0, QStringLiteral("X"),
         QStringLiteral("Note: Pain in. X"), 16, 16},
        {"a paste over a selection that reaches into the dictated text", When::afterFirstPartial, 4, 0, 4,
         QStringLiteral("d"), QStringLiteral("NotedPain in. "), 5, 5, true},
        {"typing over all the text, the dictated words included", When::afterFirstPartial, 0, 0, 11,
         QStringLiteral("Re "), QStringLiteral("Re Pain in. "), 3, 3},
        {"a selection of earlier text", When::afterSecondPartial, 0, 0, 4, QString(), QStringLiteral("Note: Pain in. "),
         0, 4},
        {"a drag of earlier text past the dictated words", When::afterFirstPartial, 0, 0, 5, QString(),
         QStringLiteral(" Pain in. Note:"), 15, 15, false, 11},
        {"a drag of later text in front of the dictated words", When::afterFirstPartial, 11, 0, 10, QString(),
         QStringLiteral("Note: left knee Pain in. "), 16, 16, false, 6, QStringLiteral("left knee ")},
        {"a drag of the dictated words in front of earlier text", When::afterFirstPartial, 6, 0, 5, QString(),
         QStringLiteral("Pain in. Note: "), 9, 9, false, 0},
        {"a paste over the first line that changes only the words before the dictated ones", When::afterFirstPartial, 0,
         0, 11, QStringLiteral("Notes: pain "), QStringLiteral("Notes: Pain in. \nleft knee"), 16, 16, true, -1,
         QStringLiteral("\nleft knee")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetPlatform();
        startProgram();
        window().openScratchPadWithText(QStringLiteral("Note: ") + c.following);
        settle();
        const QPointer<ScratchPadController> pad = window().scratchpadController();
        ASSERT_TRUE(pad);
        QTextEdit* view = pad->textView();
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        for (int i = 0; i < c.following.size(); ++i) {
            QTest::keyClick(view, Qt::Key_Left);
        }
        const auto userWrites = [&] {
            if (c.at < 0) {
                QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
            } else {
                QTextCursor place(view->document());
                place.setPosition(c.at);
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cursorRect(place).center());
                ASSERT_EQ(view->textCursor().position(), c.at);
            }
            for (int i = 0; i < c.backspaces; ++i) {
                QTest::keyClick(view, Qt::Key_Backspace);
            }
            for (int i = 0; i < c.select; ++i) {
                QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
            }
            if (c.dropAt >= 0) {
                // What the view does with a drop of its own selection: in one step the selection goes and its text
                // goes in where it was dropped, the caret after it.
                QTextCursor dropped(view->document());
                dropped.setPosition(c.dropAt);
                dropped.beginEditBlock();
                QTextCursor dragged = view->textCursor();
                const QString text = dragged.selection().toPlainText();
                dragged.removeSelectedText();
                dropped.insertFragment(QTextDocumentFragment::fromPlainText(text));
                dropped.endEditBlock();
                view->setTextCursor(dropped);
            } else if (c.paste) {
                QGuiApplication::clipboard()->setText(c.typed);
                QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
            } else {
                QTest::keyClicks(view, c.typed);
            }
        };

        startAnsweredRecording();
        settle();
        if (c.when == When::beforeTheFirstResult) {
            userWrites();
        }
        socket().text(QStringLiteral("HYPOTHESISTEXT"), QStringLiteral("pain"));
        settle();
        if (c.when != When::beforeTheFirstResult) {
            ASSERT_EQ(pad->content(), QStringLiteral("Note: pain ") + c.following);
        }
        if (c.when == When::afterFirstPartial) {
            userWrites();
        }
        socket().text(QStringLiteral("HYPOTHESISTEXT"), QStringLiteral("pain in"));
        settle();
        if (c.when == When::afterSecondPartial) {
            userWrites();
        }
        stopRecording();
        socket().finalText(QStringLiteral("Pain in."));
        settle();
        if (c.when == When::whileTheFinalTextIsHeldBack) {
            userWrites();
        }
        clock().advance(MicViewController::finalTextDelay + 1.0);
        settle();

        EXPECT_EQ(pad->content().toStdString(), c.content.toStdString());
        EXPECT_EQ(view->textCursor().anchor(), c.anchor);
        EXPECT_EQ(view->textCursor().position(), c.caret);
        EXPECT_TRUE(pad->newScratchPadSession());
        // The results were no steps of the user's undo: undoing brings back no partial text.
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(pad->content().toStdString(), c.content.toStdString());

        dialogs().confirmAnswers = {true};
        pad->close();
        flushDeletes();
        m_app.reset();
        m_window.reset();
    }
}

// A quit nobody can answer (the session ending) keeps the scratch pad's text where it outlives the program. With the
// clipboard history on, that is the history the user keeps. With it off, the text is not kept there against that
// choice: the next start gives it back in the scratch pad, once, and the stored copy goes.
TEST_F(ScratchPadWithTheProgramTest, TheTextKeptAtAQuitNobodyAnsweredFollowsTheClipboardHistorySetting)
{
    struct Case
    {
        const char* name;
        bool history;
        bool inStoredHistory;
        bool backInTheScratchPad;
    };
    const Case cases[] = {
        {"history on", true, true, false},
        {"history off", false, false, true},
    };
    const QString text = QStringLiteral("Dear [Name], notes");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::resetForTests();
        resetPlatform();
        exits.clear();
        Defaults::set(SettingsKeys::enableClipboardHistory, c.history);
        Defaults::set(SettingsKeys::clipboardHistory, QStringList{QStringLiteral("older")});
        startProgram();
        window().openScratchPadWithText(text);
        settle();
        ASSERT_TRUE(window().scratchpadController());

        m_app->terminateUnattended();
        flushDeletes();
        EXPECT_EQ(exits, QList<int>{0});
        EXPECT_TRUE(dialogs().confirms.isEmpty());
        EXPECT_TRUE(storedSettings().contains(QStringLiteral("Dear [Name], notes")));
        m_app.reset();
        m_window.reset();
        closeTopLevelWindows();

        // The next start, reading what the last one left on disk.
        UserDefaults::reloadForTests();
        resetPlatform();
        EXPECT_EQ(Defaults::get(SettingsKeys::clipboardHistory).contains(text), c.inStoredHistory);
        startProgram();
        const QList<ScratchPadController*> pads = openScratchPads();
        if (c.backInTheScratchPad) {
            ASSERT_EQ(pads.size(), 1);
            EXPECT_EQ(pads.first()->content(), text);
            EXPECT_EQ(window().scratchpadController(), pads.first());
            EXPECT_FALSE(storedSettings().contains(QStringLiteral("Dear [Name], notes")));
        } else {
            EXPECT_TRUE(pads.isEmpty());
        }
        dialogs().confirmAnswers = {true};
        m_app.reset();
        m_window.reset();
        closeTopLevelWindows();
        flushDeletes();

        // Once only.
        UserDefaults::reloadForTests();
        resetPlatform();
        startProgram();
        EXPECT_TRUE(openScratchPads().isEmpty());
        m_app.reset();
        m_window.reset();
        closeTopLevelWindows();
    }
}
