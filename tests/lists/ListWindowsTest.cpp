/*
 * Drives the substitution and vocabulary list windows, their add/edit sheets and the Manage menu
 * items against scripted list services and fake dialogs, so each test decides when every fetch and
 * change is answered. Before each test the fixture seeds the shared cache with two substitutions
 * and one word, and it owns at most one window of each list. The tests follow the order the
 * windows need: a window fetches when opened, a delete asks for confirmation before sending, and a
 * change's answer either alerts or starts a reload. Two tests answer only after the window or its
 * sheet is gone, to check that the answer still reaches the cache, the log or an alert that shows
 * what the user typed.
 */
#include <QAbstractItemModel>
#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "FakeDialogs.h"
#include "FakeListServices.h"
#include "FakePlatform.h"
#include "LogCapture.h"
#include "core/AppDelegate.h"
#include "core/AppMenu.h"
#include "core/DataManager.h"
#include "lists/AddEditSubstitutionsController.h"
#include "lists/AddEditVocabularyController.h"
#include "lists/SubstitutionVocabularyWindows.h"
#include "lists/SubstitutionsController.h"
#include "lists/UserListSheet.h"
#include "lists/VocabularyController.h"

namespace {

using ResponseType = HTTPStatusCode::ResponseType;

// Builds a substitution of type Literal with ownerName left default; the tests compare sheet data
// and fetched entries against it.
Substitutions substitution(const char* id, const char* spoken, const char* written)
{
    Substitutions entry;
    entry.id = QString::fromUtf8(id);
    entry.spoken = QString::fromUtf8(spoken);
    entry.written = QString::fromUtf8(written);
    entry.type = QStringLiteral("Literal");
    return entry;
}

// Builds a vocabulary entry whose fourth field is left default.
Vocabulary word(const char* id, const char* written, const char* soundsLike)
{
    return Vocabulary{QString::fromUtf8(id), QString::fromUtf8(written), QString::fromUtf8(soundsLike), {}};
}

// The table as the user sees it: one "cell | cell" text per row.
QStringList rows(const QTableView* table)
{
    QStringList out;
    const QAbstractItemModel* model = table->model();
    // A table without a model reads as no rows.
    if (!model) {
        return out;
    }
    for (int row = 0; row < model->rowCount(); ++row) {
        // Display text of columns 0 and 1, so an entry with both fields empty shows as " | ".
        out.append(model->index(row, 0).data().toString() + QStringLiteral(" | ") +
                   model->index(row, 1).data().toString());
    }
    return out;
}

class ListWindowsTest : public ::testing::Test
{
protected:
    // Each test starts from a fresh fake platform and a reset cache, then seeds it. The
    // substitution window shows this cache at once; the vocabulary window does not.
    void SetUp() override
    {
        FakePlatform::installFresh();
        DataManager::shared().resetForTesting();
        DataManager::shared().substitutionList = {substitution("s1", "b i d", "twice daily"),
                                                  substitution("s2", "my signature", "Dr. Demo")};
        DataManager::shared().vocabularyList = QList<Vocabulary>{word("v1", "zEdu", "zee edu")};
    }
    // The windows are destroyed before the cache is reset, while the services they were built with
    // are still alive.
    void TearDown() override
    {
        substitutionsWindow.reset();
        vocabularyWindow.reset();
        DataManager::shared().resetForTesting();
    }

    FakeDialogs& dialogs() { return FakePlatform::current().fakeDialogs(); }

    // Assigning to the unique_ptr destroys any window opened before. The new window's first fetch
    // then waits in substitutions.fetches until a test answers it.
    SubstitutionsController& openSubstitutions()
    {
        substitutionsWindow = std::make_unique<SubstitutionsController>(substitutions);
        substitutionsWindow->show();
        return *substitutionsWindow;
    }
    VocabularyController& openVocabulary()
    {
        vocabularyWindow = std::make_unique<VocabularyController>(vocabulary);
        vocabularyWindow->show();
        return *vocabularyWindow;
    }

    // Declared before the window pointers. Members are destroyed in reverse order, so each window
    // goes before the service it was built with.
    FakeSubstitutionsNetworkService substitutions;
    FakeVocabularyNetworkService vocabulary;
    std::unique_ptr<SubstitutionsController> substitutionsWindow;
    std::unique_ptr<VocabularyController> vocabularyWindow;
};

TEST_F(ListWindowsTest, TheSubstitutionTableShowsTheCacheAtOnceAndAgainAfterTheFetch)
{
    SubstitutionsController& window = openSubstitutions();
    // The cached list is shown while the opening fetch is still unanswered.
    EXPECT_EQ(rows(window.tableView()),
              (QStringList{QStringLiteral("b i d | twice daily"), QStringLiteral("my signature | Dr. Demo")}));
    ASSERT_EQ(substitutions.fetches.size(), 1);

    Substitutions bare;
    bare.id = QStringLiteral("s3");
    // The fetched list replaces the cache: an entry with only an id shows as " | ", and one with
    // an empty spoken shows as " | written only".
    substitutions.answerFetch(QList<Substitutions>{bare, substitution("s4", "", "written only")});
    EXPECT_EQ(rows(window.tableView()), (QStringList{QStringLiteral(" | "), QStringLiteral(" | written only")}));
    // objectValue reads a cell by column identifier and row. An unknown identifier, such as the
    // vocabulary column, or row 5 of a two-row table gives an empty string.
    EXPECT_EQ(window.objectValue(QStringLiteral("substitutionWritten"), 1), QStringLiteral("written only"));
    EXPECT_EQ(window.objectValue(QStringLiteral("vocabularyWord"), 1), QString());
    EXPECT_EQ(window.objectValue(QStringLiteral("substitutionWritten"), 5), QString());

    // A failed fetch leaves the cache, and the table still redraws from it.
    window.refreshTable();
    substitutions.answerFetch(std::nullopt);
    EXPECT_EQ(rows(window.tableView()).size(), 2);
}

TEST_F(ListWindowsTest, TheVocabularyTableIsFilledOnlyByItsFirstFetch)
{
    // Runs once with a successful first fetch and once with a failed one. Each pass reseeds the
    // word cache and opens a new window that replaces the last, and the window shows nothing
    // before its fetch is answered.
    for (const bool fetched : {true, false}) {
        SCOPED_TRACE(fetched);
        DataManager::shared().vocabularyList = QList<Vocabulary>{word("v1", "zEdu", "zee edu")};
        VocabularyController& window = openVocabulary();
        EXPECT_TRUE(rows(window.tableView()).isEmpty());
        if (fetched) {
            vocabulary.answerFetch(QList<Vocabulary>{word("v2", "Quillmarsh", "quill marsh")});
            EXPECT_EQ(rows(window.tableView()), QStringList{QStringLiteral("Quillmarsh | quill marsh")});
        } else {
            // With the cache emptied and the fetch failed, the window has nothing to show and must
            // report zero rows.
            DataManager::shared().vocabularyList.reset();
            vocabulary.answerFetch(std::nullopt);
            EXPECT_EQ(window.numberOfRows(), 0);
            EXPECT_TRUE(rows(window.tableView()).isEmpty());
        }
    }
}

TEST_F(ListWindowsTest, DeleteNeedsASelectedEntryWithAnIdAndAConfirmation)
{
    SubstitutionsController& window = openSubstitutions();
    substitutions.answerFetch(QList<Substitutions>{substitution("s1", "a", "b"), Substitutions{}});

    // No row is selected yet, so no confirmation is asked.
    window.deleteClick();
    EXPECT_TRUE(dialogs().confirms.isEmpty());

    window.tableView()->selectRow(1);
    window.deleteClick();
    EXPECT_TRUE(dialogs().confirms.isEmpty()) << "an entry without an id cannot be named to the service";

    window.tableView()->selectRow(0);
    // The fake dialog answers the next confirmation with Cancel.
    dialogs().confirmAnswers = {false};
    window.deleteClick();
    ASSERT_EQ(dialogs().confirms.size(), 1);
    EXPECT_EQ(dialogs().confirms[0].message, QStringLiteral("Are you sure you want to delete this item"));
    EXPECT_EQ(dialogs().confirms[0].firstButton, QStringLiteral("OK"));
    EXPECT_EQ(dialogs().confirms[0].secondButton, QStringLiteral("Cancel"));
    // The opening fetch was answered above, so empty lists mean the cancelled delete sent neither
    // a change nor a reload.
    EXPECT_TRUE(substitutions.changes.isEmpty());
    EXPECT_TRUE(substitutions.fetches.isEmpty());
}

TEST_F(ListWindowsTest, DeleteRemovesTheEntryChosenBeforeTheConfirmation)
{
    SubstitutionsController& window = openSubstitutions();
    substitutions.answerFetch(
        QList<Substitutions>{substitution("s1", "a", "1"), substitution("s2", "b", "2"), substitution("s3", "c", "3")});
    // Leaves a second fetch unanswered, so the confirmation handler below has one to answer while
    // the dialog is up.
    window.refreshTable();
    window.tableView()->selectRow(1);
    // While the confirmation is up, the fetch answers with a list in which another entry stands at that row.
    dialogs().onConfirm = [&](const FakeDialogs::Confirm&) {
        substitutions.answerFetch(QList<Substitutions>{substitution("s9", "x", "9"), substitution("s3", "c", "3")});
    };
    // The id sent is s2, the entry selected when Delete was clicked, and not s3, which the reload
    // put at row 1.
    window.deleteClick();
    ASSERT_EQ(substitutions.changes.size(), 1);
    EXPECT_EQ(substitutions.changes[0].deletedId, QStringLiteral("s2"));

    VocabularyController& words = openVocabulary();
    vocabulary.answerFetch(QList<Vocabulary>{word("v1", "a", ""), word("v2", "b", "")});
    words.tableView()->selectRow(1);
    // Here the cache itself is emptied during the confirmation; the delete still names v2.
    dialogs().onConfirm = [&](const FakeDialogs::Confirm&) { DataManager::shared().vocabularyList.reset(); };
    words.deleteClick();
    ASSERT_EQ(vocabulary.changes.size(), 1);
    EXPECT_EQ(vocabulary.changes[0].deletedId, QStringLiteral("v2"));
}

TEST_F(ListWindowsTest, TheDeleteAnswerRefreshesOrAlerts)
{
    // A redirection answer is reported with the client-error texts, and an empty alert text marks
    // a case that shows no alert.
    const struct
    {
        bool vocabularyWindow;
        ResponseType result;
        const char* log;
        const char* alert;
    } cases[] = {
        {false, ResponseType::success, "Substitution deleted", ""},
        {false, ResponseType::serverError, "Error deleting Substitution", "Server Error deleting Substitution"},
        {false, ResponseType::clientError, "Other Error deleting Substitution", "Client Error deleting Substitution"},
        {true, ResponseType::success, "Vocabulary deleted", ""},
        {true, ResponseType::serverError, "Error deleting Vocabulary", "Server Error deleting Vocabulary"},
        {true, ResponseType::clientError, "Other Error deleting Vocabulary", "Client Error deleting Vocabulary"},
        {true, ResponseType::redirection, "Other Error deleting Vocabulary", "Client Error deleting Vocabulary"},
    };
    // Each case opens a new window that replaces the previous case's, captures its own log and
    // clears the dialog record. After the change is answered, a success adds one fetch and any
    // error adds none. Leftover fetches are cleared so the next case counts from zero.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        LogCapture logs;
        dialogs().reset();
        qsizetype fetchesBefore = 0;
        qsizetype fetchesAtOnce = 0;
        if (c.vocabularyWindow) {
            VocabularyController& window = openVocabulary();
            // The vocabulary table is empty until its first fetch is answered, so the fetch must
            // be answered before row 0 can be selected.
            vocabulary.answerFetch(QList<Vocabulary>{word("v1", "a", "")});
            window.tableView()->selectRow(0);
            window.deleteClick();
            fetchesAtOnce = vocabulary.fetches.size();
            fetchesBefore = fetchesAtOnce;
            vocabulary.answerChange(c.result);
            EXPECT_EQ(vocabulary.fetches.size() - fetchesBefore, *c.alert ? 0 : 1);
            vocabulary.fetches.clear();
        } else {
            SubstitutionsController& window = openSubstitutions();
            // The opening fetch is dropped unanswered, since the table already shows the seeded
            // cache. fetchesAtOnce then counts only what the delete sends.
            substitutions.fetches.clear();
            window.tableView()->selectRow(0);
            window.deleteClick();
            fetchesAtOnce = substitutions.fetches.size();
            fetchesBefore = fetchesAtOnce;
            substitutions.answerChange(c.result);
            EXPECT_EQ(substitutions.fetches.size() - fetchesBefore, *c.alert ? 0 : 1);
            substitutions.fetches.clear();
        }
        // The substitution window fetches at once as well; the vocabulary window waits for the answer.
        EXPECT_EQ(fetchesAtOnce, c.vocabularyWindow ? 0 : 1);
        EXPECT_TRUE(logs.messages().contains(QString::fromUtf8(c.log))) << logs.text().toStdString();
        if (*c.alert) {
            ASSERT_EQ(dialogs().alerts.size(), 1);
            EXPECT_EQ(dialogs().alerts[0].title, QStringLiteral("Error"));
            EXPECT_EQ(dialogs().alerts[0].message, QString::fromUtf8(c.alert));
        } else {
            EXPECT_TRUE(dialogs().alerts.isEmpty());
        }
    }
}

TEST_F(ListWindowsTest, AWindowClosedBeforeItsAnswersIsNeverCalledBack)
{
    SubstitutionsController& window = openSubstitutions();
    window.tableView()->selectRow(0);
    window.deleteClick();
    // With one delete in flight, the add sheet saves a second change, so two answers are pending
    // when the window goes.
    QPointer<AddEditSubstitutionsController> sheet = window.performSegue(SubstitutionsController::addSegue);
    ASSERT_TRUE(sheet);
    sheet->findChild<QLineEdit*>(QStringLiteral("spoken"))->setText(QStringLiteral("b p"));
    sheet->saveClick();
    ASSERT_EQ(substitutions.changes.size(), 2);

    // Destroying the window destroys its sheet too, and every answer below comes after both are
    // gone.
    substitutionsWindow.reset();
    EXPECT_TRUE(sheet.isNull());
    LogCapture logs;
    substitutions.answerChange(ResponseType::serverError);
    substitutions.answerChange(ResponseType::serverError);
    // Every fetch still pending is answered as a failure, so none is left for later.
    while (!substitutions.fetches.isEmpty()) {
        substitutions.answerFetch(std::nullopt);
    }
    // The delete's failure is still logged even though its window is gone.
    EXPECT_TRUE(logs.messages().contains(QStringLiteral("Error deleting Substitution")));
    // The sheet's refusal is the user's still, with what was typed; the window itself hears nothing.
    ASSERT_EQ(dialogs().alerts.size(), 1);
    EXPECT_EQ(dialogs().alerts[0].message,
              QStringLiteral("Server Error adding Substitution\n\nSpoken: b p\nWritten: "));
}

// However the window went (the sheet cancelled first, or open to the end, or every window closed as Sign Out does),
// the sheet's save is still answered: a refusal is told with what the user typed, a success brings the list into
// the cache, and into a window of the list opened again meanwhile.
TEST_F(ListWindowsTest, ASaveIsAnsweredAfterItsWindowHasGone)
{
    enum class Gone { sheetCancelledFirst, sheetStillOpen, everyWindowClosed };
    const struct
    {
        bool vocabularyList;
        bool edit;
        Gone gone;
        ResponseType result;
        bool reopened;
        const char* alert; // empty for a success
    } cases[] = {
        {false, false, Gone::sheetCancelledFirst, ResponseType::serverError, false,
         "Server Error adding Substitution\n\nSpoken: b p\nWritten: blood pressure"},
        {false, true, Gone::sheetStillOpen, ResponseType::clientError, true,
         "Client Error Updating Substitution\n\nSpoken: b i d\nWritten: blood pressure"},
        {true, false, Gone::everyWindowClosed, ResponseType::serverError, false,
         "Server Error adding Vocabulary\n\nWord: b p\nSounds Like: blood pressure"},
        {true, true, Gone::sheetCancelledFirst, ResponseType::clientError, false,
         "Client Error Updating Vocabulary\n\nWord: zEdu\nSounds Like: blood pressure"},
        {false, false, Gone::everyWindowClosed, ResponseType::success, false, ""},
        {false, true, Gone::sheetCancelledFirst, ResponseType::success, true, ""},
        {true, false, Gone::sheetStillOpen, ResponseType::success, true, ""},
        {true, true, Gone::everyWindowClosed, ResponseType::success, false, ""},
    };
    // Each case reseeds the caches and clears dialogs and pending fetches. It then builds a heap
    // window, saves from its sheet, makes the window go in the chosen way, and only then answers
    // the change.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "vocabulary " << c.vocabularyList << ", edit " << c.edit << ", gone "
                                        << static_cast<int>(c.gone) << ", result " << static_cast<int>(c.result));
        dialogs().reset();
        substitutions.fetches.clear();
        vocabulary.fetches.clear();
        DataManager::shared().substitutionList = {substitution("s1", "b i d", "twice daily")};
        DataManager::shared().vocabularyList = QList<Vocabulary>{word("v1", "zEdu", "zee edu")};

        // The window as the Manage menu opens it: it goes when it closes, and its sheet with it.
        QPointer<UserListWindow> window;
        QPointer<QWidget> sheet;
        if (c.vocabularyList) {
            auto* words = new VocabularyController(vocabulary);
            window = words;
            // WA_DeleteOnClose makes close() schedule the window's deletion; the QPointers show
            // when the window and its sheet are actually gone.
            words->setAttribute(Qt::WA_DeleteOnClose);
            words->show();
            // Answering with the current cache fills the table, so that row 0 exists to select for
            // an edit.
            vocabulary.answerFetch(DataManager::shared().vocabularyList);
            words->tableView()->selectRow(0);
            sheet = words->performSegue(c.edit ? VocabularyController::editSegue : VocabularyController::addSegue);
        } else {
            auto* list = new SubstitutionsController(substitutions);
            window = list;
            list->setAttribute(Qt::WA_DeleteOnClose);
            list->show();
            substitutions.answerFetch(DataManager::shared().substitutionList);
            list->tableView()->selectRow(0);
            sheet = list->performSegue(c.edit ? SubstitutionsController::editSegue : SubstitutionsController::addSegue);
        }
        ASSERT_TRUE(sheet);
        auto* first = sheet->findChild<QLineEdit*>(QString::fromLatin1(c.vocabularyList ? "word" : "spoken"));
        auto* second = sheet->findChild<QLineEdit*>(QString::fromLatin1(c.vocabularyList ? "soundsLike" : "written"));
        // An add types b p into the first field. An edit keeps the selected entry's value there,
        // which is why the edit alerts show b i d or zEdu.
        if (!c.edit) {
            first->setText(QStringLiteral("b p"));
        }
        second->setText(QStringLiteral("blood pressure"));
        qobject_cast<UserListSheet*>(sheet.data())->saveClick();
        // The save sends exactly one change before the window goes.
        ASSERT_EQ(c.vocabularyList ? vocabulary.changes.size() : substitutions.changes.size(), 1);

        switch (c.gone) {
        case Gone::sheetCancelledFirst:
            qobject_cast<UserListSheet*>(sheet.data())->cancelClick();
            window->close();
            break;
        case Gone::sheetStillOpen:
            window->close();
            break;
        case Gone::everyWindowClosed:
            EXPECT_TRUE(AppDelegate::closeAllWindows());
            break;
        }
        // Runs the deletions that closing posted; without this step the window and sheet would
        // still exist and the pointers below would not be null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(window.isNull());
        ASSERT_TRUE(sheet.isNull());
        // Fetches sent before or while the window went are dropped, so any fetch left after the
        // reopened window's own is answered comes from the change's answer.
        substitutions.fetches.clear();
        vocabulary.fetches.clear();

        QTableView* reopened = nullptr;
        if (c.reopened) {
            if (c.vocabularyList) {
                reopened = openVocabulary().tableView();
                vocabulary.answerFetch(DataManager::shared().vocabularyList);
            } else {
                reopened = openSubstitutions().tableView();
                substitutions.answerFetch(DataManager::shared().substitutionList);
            }
        }

        if (c.vocabularyList) {
            vocabulary.answerChange(c.result);
        } else {
            substitutions.answerChange(c.result);
        }
        // A refusal alerts with the values typed into the gone sheet and starts no reload. A
        // success shows no alert and leaves exactly one fetch, whose answer goes into the cache
        // and into any reopened window.
        if (*c.alert) {
            ASSERT_EQ(dialogs().alerts.size(), 1);
            EXPECT_EQ(dialogs().alerts[0].title, QStringLiteral("Error"));
            EXPECT_EQ(dialogs().alerts[0].message, QString::fromUtf8(c.alert));
            EXPECT_TRUE(substitutions.fetches.isEmpty() && vocabulary.fetches.isEmpty());
        } else {
            EXPECT_TRUE(dialogs().alerts.isEmpty());
            // One fetch, by the window opened again when there is one.
            if (c.vocabularyList) {
                ASSERT_EQ(vocabulary.fetches.size(), 1);
                vocabulary.answerFetch(QList<Vocabulary>{word("v1", "zEdu", "zee edu"), word("v2", "b p", "")});
                EXPECT_EQ(DataManager::shared().vocabularyList->size(), 2);
            } else {
                ASSERT_EQ(substitutions.fetches.size(), 1);
                substitutions.answerFetch(
                    QList<Substitutions>{substitution("s1", "b i d", "twice daily"), substitution("s2", "b p", "")});
                EXPECT_EQ(DataManager::shared().substitutionList.size(), 2);
            }
            if (reopened) {
                EXPECT_EQ(rows(reopened).size(), 2);
            }
        }
        // The fixture's windows are closed so the next case starts with none open.
        substitutionsWindow.reset();
        vocabularyWindow.reset();
    }
}

TEST_F(ListWindowsTest, TheSheetOpensOverItsWindowForAddAndForTheSelectedEntry)
{
    SubstitutionsController& window = openSubstitutions();
    // With nothing selected there is nothing to edit, so the edit segue opens no sheet and returns
    // null.
    EXPECT_EQ(window.performSegue(SubstitutionsController::editSegue), nullptr);

    QPointer<AddEditSubstitutionsController> add = window.performSegue(SubstitutionsController::addSegue);
    ASSERT_TRUE(add);
    // An add sheet starts with no entry, reports to the list window as its delegate, and opens as
    // a window-modal child of that window.
    EXPECT_FALSE(add->data);
    EXPECT_EQ(add->delegate, static_cast<SubDelegate*>(&window));
    EXPECT_EQ(add->parentWidget(), &window);
    EXPECT_EQ(add->windowModality(), Qt::WindowModal);
    add->cancelClick();

    // The opening fetch is still unanswered, so row 1 is the second seeded substitution, and the
    // edit sheet gets that cached entry.
    window.tableView()->selectRow(1);
    QPointer<AddEditSubstitutionsController> edit = window.performSegue(SubstitutionsController::editSegue);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->data, DataManager::shared().substitutionList.at(1));
    EXPECT_TRUE(edit->isEdit);

    VocabularyController& words = openVocabulary();
    // The vocabulary table has no rows until its fetch is answered, so an edit is refused there
    // too.
    EXPECT_EQ(words.performSegue(VocabularyController::editSegue), nullptr);
    vocabulary.answerFetch(QList<Vocabulary>{word("v1", "a", "b")});
    words.tableView()->selectRow(0);
    QPointer<AddEditVocabularyController> editWord = words.performSegue(VocabularyController::editSegue);
    ASSERT_TRUE(editWord);
    EXPECT_EQ(editWord->data, word("v1", "a", "b"));
    EXPECT_EQ(editWord->delegate, static_cast<DataDelegate*>(&words));
}

TEST_F(ListWindowsTest, TheManageItemsOpenOneWindowEach)
{
    AppMenu menu;
    // Added twice to check that a second call does not add the items again.
    SubstitutionVocabularyWindows::addManageMenuItems(menu);
    SubstitutionVocabularyWindows::addManageMenuItems(menu);
    QAction* substitutionsItem = SubstitutionVocabularyWindows::substitutionsMenuItem(menu);
    QAction* vocabularyItem = SubstitutionVocabularyWindows::vocabularyMenuItem(menu);
    ASSERT_TRUE(substitutionsItem && vocabularyItem);
    // Once each, side by side, whatever else the menu holds.
    const QList<QAction*> items = menu.manageMenu()->actions();
    EXPECT_EQ(items.count(substitutionsItem), 1);
    EXPECT_EQ(items.count(vocabularyItem), 1);
    EXPECT_EQ(items.indexOf(vocabularyItem), items.indexOf(substitutionsItem) + 1);
    EXPECT_EQ(substitutionsItem->text(), QStringLiteral("Substitutions"));
    EXPECT_EQ(vocabularyItem->text(), QStringLiteral("Vocabulary"));

    // Nobody is signed in here, so the windows' fetches stop at the user-name alert.
    substitutionsItem->trigger();
    QPointer<SubstitutionsController> first = SubstitutionVocabularyWindows::openSubstitutionsWindow();
    // Triggering the item again brings back the window already open instead of making another.
    substitutionsItem->trigger();
    EXPECT_EQ(SubstitutionVocabularyWindows::openSubstitutionsWindow(), first.data());
    EXPECT_TRUE(first->isVisible());
    vocabularyItem->trigger();
    QPointer<VocabularyController> words = SubstitutionVocabularyWindows::openVocabularyWindow();
    EXPECT_TRUE(words->isVisible());

    // Closing deletes the window once deferred deletions run; after that the item opens a new one.
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    substitutionsItem->trigger();
    EXPECT_NE(SubstitutionVocabularyWindows::openSubstitutionsWindow(), nullptr);
    // The fixture does not own the windows opened from the menu, so the test deletes them itself.
    delete SubstitutionVocabularyWindows::openSubstitutionsWindow();
    delete words.data();
}

// Row of the first selected row, or -1 when nothing is selected.
int selected(const QTableView* table)
{
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// After a delete the entry that took the deleted one's row is selected (or the new last one), so the keys go on
// acting on the list; after an edit the edited entry stays selected wherever the reload puts it.
TEST_F(ListWindowsTest, TheSelectionFollowsTheEntryThroughReloads)
{
    SubstitutionsController& window = openSubstitutions();
    // The window is made active and the table focused, so that the Return key below reaches the
    // table as a user's key press would.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    substitutions.answerFetch(
        QList<Substitutions>{substitution("s1", "a", "1"), substitution("s2", "b", "2"), substitution("s3", "c", "3")});
    QTableView* table = window.tableView();
    table->setFocus();
    table->selectRow(1);
    // Three confirmations are answered OK in turn: the delete below and the two in deleteSelected.
    dialogs().confirmAnswers = {true, true, true};
    // The substitution window sends a fetch along with the delete, before the change is answered.
    window.deleteClick();
    // The fetch sent with the delete may still list the entry: it stays selected.
    substitutions.answerFetch(
        QList<Substitutions>{substitution("s1", "a", "1"), substitution("s2", "b", "2"), substitution("s3", "c", "3")});
    EXPECT_EQ(selected(table), 1);
    // The success starts a reload whose list no longer holds s2. s3 has moved up to row 1, so it
    // becomes both the selection and the current index.
    substitutions.answerChange(ResponseType::success);
    substitutions.answerFetch(QList<Substitutions>{substitution("s1", "a", "1"), substitution("s3", "c", "3")});
    EXPECT_EQ(selected(table), 1) << "the next entry";
    EXPECT_EQ(table->currentIndex().row(), 1);

    // Return opens the entry now selected, with no Tab or click first.
    QTest::keyClick(table, Qt::Key_Return);
    QPointer<AddEditSubstitutionsController> sheet = window.findChild<AddEditSubstitutionsController*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->data, substitution("s3", "c", "3"));
    sheet->cancelClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The last entry goes: the new last one is selected; the only one goes: nothing is.
    const auto deleteSelected = [&](const QList<Substitutions>& left) {
        window.deleteClick();
        substitutions.answerChange(ResponseType::success);
        while (!substitutions.fetches.isEmpty()) {
            substitutions.answerFetch(left);
        }
    };
    // Deleting s3, the last row at row 1, selects s1, now the last at row 0; deleting s1 then
    // leaves nothing to select.
    deleteSelected(QList<Substitutions>{substitution("s1", "a", "1")});
    EXPECT_EQ(selected(table), 0);
    deleteSelected(QList<Substitutions>{});
    EXPECT_EQ(selected(table), -1);

    // An edit keeps its entry selected, also when the reload lists it elsewhere; with nothing selected, nothing is.
    VocabularyController& words = openVocabulary();
    vocabulary.answerFetch(QList<Vocabulary>{word("v1", "a", ""), word("v2", "b", ""), word("v3", "c", "")});
    words.tableView()->selectRow(2);
    // Row 2, v3, is the entry edited to read see.
    QPointer<AddEditVocabularyController> edit = words.performSegue(VocabularyController::editSegue);
    ASSERT_TRUE(edit);
    edit->findChild<QLineEdit*>(QStringLiteral("word"))->setText(QStringLiteral("see"));
    edit->saveClick();
    vocabulary.answerChange(ResponseType::success);
    vocabulary.answerFetch(QList<Vocabulary>{word("v1", "a", ""), word("v2", "b", ""), word("v3", "see", "")});
    EXPECT_EQ(selected(words.tableView()), 2);
    words.refreshTable();
    // The reload lists v3 first, and the selection follows v3 to row 0.
    vocabulary.answerFetch(QList<Vocabulary>{word("v3", "see", ""), word("v1", "a", ""), word("v2", "b", "")});
    EXPECT_EQ(selected(words.tableView()), 0);
    words.tableView()->clearSelection();
    words.refreshTable();
    // With the selection cleared, the reload selects nothing even though v1 is still listed at row
    // 0.
    vocabulary.answerFetch(QList<Vocabulary>{word("v1", "a", "")});
    EXPECT_EQ(selected(words.tableView()), -1);
}

} // namespace
