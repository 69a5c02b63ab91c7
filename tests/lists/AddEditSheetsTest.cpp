/*
 * Tests the add and edit sheets for substitutions, vocabulary and shortcuts by driving their
 * widgets by object name and checking when Save is enabled, what change is sent, and what each
 * server answer does to the sheet. Before each test the fixture installs a fresh fake platform,
 * whose recorded alerts the tests read, and resets the data manager. Substitution and vocabulary
 * sheets are opened on the heap through the fixture, which tracks them with guarded pointers;
 * their fake network services record each change and answer only when a test calls answerChange.
 * Shortcut sheets talk to a real HTTP client, and the tests check that it has no pending request.
 */
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "FakeDialogs.h"
#include "FakeListServices.h"
#include "FakePlatform.h"
#include "LogCapture.h"
#include "core/DataManager.h"
#include "core/HttpClient.h"
#include "lists/AddEditShortcutsController.h"
#include "lists/AddEditSubstitutionsController.h"
#include "lists/AddEditVocabularyController.h"
#include "lists/DataDelegate.h"
#include "lists/ShortcutNetworkService.h"
#include "lists/SubDelegate.h"

namespace {

using ResponseType = HTTPStatusCode::ResponseType;

// One object serves both delegate roles so that a single counter sees every list refresh; tests
// that loop set refreshes back to zero for each case.
struct CountingDelegate : SubDelegate, DataDelegate
{
    void refreshTable() override { ++refreshes; }
    int refreshes = 0;
};

class AddEditSheetsTest : public ::testing::Test
{
protected:
    // A fresh fake platform per test means the alert list starts empty and no dialog state carries
    // over from an earlier test.
    void SetUp() override
    {
        FakePlatform::installFresh();
        DataManager::shared().resetForTesting();
    }
    // Deleting through the guarded pointers is a no-op for a sheet that has already been deleted,
    // since a destroyed object leaves its QPointer null and deleting null does nothing.
    void TearDown() override
    {
        delete substitutionSheet.data();
        delete vocabularySheet.data();
        DataManager::shared().resetForTesting();
    }

    FakeDialogs& dialogs() { return FakePlatform::current().fakeDialogs(); }

    // The entry and the delegate are set before show(), and the tests then read fields already
    // filled from the entry. The pointer only tracks the latest sheet, so loops that open many
    // sheets delete or close each one before opening the next.
    AddEditSubstitutionsController& openSubstitution(const std::optional<Substitutions>& entry = std::nullopt)
    {
        substitutionSheet = new AddEditSubstitutionsController(substitutions);
        substitutionSheet->data = entry;
        substitutionSheet->delegate = &delegate;
        substitutionSheet->show();
        return *substitutionSheet;
    }
    AddEditVocabularyController& openVocabulary(const std::optional<Vocabulary>& entry = std::nullopt)
    {
        vocabularySheet = new AddEditVocabularyController(vocabulary);
        vocabularySheet->data = entry;
        vocabularySheet->delegate = &delegate;
        vocabularySheet->show();
        return *vocabularySheet;
    }
    // findChild searches all descendants by objectName; a missing widget records a failure that
    // names it, but null is still returned.
    template <typename T> static T* outlet(QWidget* sheet, const char* name)
    {
        T* widget = sheet->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    static QLineEdit* field(QWidget* sheet, const char* name) { return outlet<QLineEdit>(sheet, name); }
    static QPushButton* save(QWidget* sheet) { return outlet<QPushButton>(sheet, "save"); }
    // setText emits textChanged but not textEdited, so every Save check that follows this helper
    // relies on the sheet reacting to text set by the program.
    static void type(QWidget* sheet, const char* name, const QString& text) { field(sheet, name)->setText(text); }

    // These fakes keep the changes they were asked to send in changes and hold back the answer
    // until answerChange is called.
    FakeSubstitutionsNetworkService substitutions;
    FakeVocabularyNetworkService vocabulary;
    CountingDelegate delegate;
    QPointer<AddEditSubstitutionsController> substitutionSheet;
    QPointer<AddEditVocabularyController> vocabularySheet;
};

// Both sheets are opened once and reused, so each case overwrites both of their fields. Only the
// first field decides, and a lone space counts as text: {" ", "", true} enables Save, while {"",
// "written", false} does not.
TEST_F(AddEditSheetsTest, SaveNeedsTheFirstFieldOnly)
{
    const struct
    {
        const char* first;
        const char* second;
        bool enabled;
    } cases[] = {
        {"", "", false}, {"", "written", false}, {" ", "", true}, {"a", "", true}, {"a", "b", true},
    };
    QWidget* substitution = &openSubstitution();
    QWidget* word = &openVocabulary();
    for (const auto& c : cases) {
        type(substitution, "spoken", QString::fromUtf8(c.first));
        type(substitution, "written", QString::fromUtf8(c.second));
        EXPECT_EQ(save(substitution)->isEnabled(), c.enabled) << "spoken '" << c.first << "' written '" << c.second;
        type(word, "word", QString::fromUtf8(c.first));
        type(word, "soundsLike", QString::fromUtf8(c.second));
        EXPECT_EQ(save(word)->isEnabled(), c.enabled) << "word '" << c.first << "' sounds like '" << c.second;
    }
}

// The entry has an id, so the sheet opens in edit mode, but its spoken text is empty, so Save
// starts off even though the written text is shown.
TEST_F(AddEditSheetsTest, AnEntryWithoutItsFirstTextOpensWithSaveDisabled)
{
    Substitutions entry;
    entry.id = QStringLiteral("s1");
    entry.written = QStringLiteral("only written");
    AddEditSubstitutionsController& sheet = openSubstitution(entry);
    EXPECT_TRUE(sheet.isEdit);
    EXPECT_EQ(field(&sheet, "written")->text(), QStringLiteral("only written"));
    EXPECT_FALSE(save(&sheet)->isEnabled());
}

// A new sheet sends an adding change of type Literal, with the untouched written field sent as a
// null text.
TEST_F(AddEditSheetsTest, ANewSubstitutionIsLiteralAndKeepsAnEmptyWrittenText)
{
    AddEditSubstitutionsController& sheet = openSubstitution();
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Add Substitutions"));
    type(&sheet, "spoken", QStringLiteral("b p"));
    save(&sheet)->click();

    ASSERT_EQ(substitutions.changes.size(), 1);
    Substitutions expected;
    expected.spoken = QStringLiteral("b p");
    expected.written = QString();
    expected.type = QStringLiteral("Literal");
    EXPECT_EQ(substitutions.changes[0].modify, Modify_Substitutions::adding(expected));
    // The substitution list is fetched again at once, without waiting for the answer.
    EXPECT_EQ(delegate.refreshes, 1);
    // Until the answer the sheet keeps what was typed and cannot send twice.
    EXPECT_TRUE(sheet.isVisible());
    // While the save is pending, the fields are read-only and Save stays off even after typing
    // into another field.
    EXPECT_TRUE(sheet.isSaving());
    EXPECT_FALSE(save(&sheet)->isEnabled());
    EXPECT_TRUE(field(&sheet, "spoken")->isReadOnly());
    type(&sheet, "written", QStringLiteral("typed meanwhile"));
    EXPECT_FALSE(save(&sheet)->isEnabled());
}

// Only the edited fields differ from what was received: the id, the absent fourth value and the
// Regex type all go back unchanged.
TEST_F(AddEditSheetsTest, AnEditSendsEveryOtherFieldBackAsReceived)
{
    const Substitutions received{QStringLiteral("s-7"), QStringLiteral("old spoken"), QStringLiteral("old written"),
                                 std::nullopt, QStringLiteral("Regex")};
    AddEditSubstitutionsController& sheet = openSubstitution(received);
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Edit Substitutions"));
    EXPECT_EQ(field(&sheet, "spoken")->text(), QStringLiteral("old spoken"));
    type(&sheet, "spoken", QStringLiteral("new spoken"));
    type(&sheet, "written", QString());
    save(&sheet)->click();

    Substitutions expected = received;
    expected.spoken = QStringLiteral("new spoken");
    expected.written = QString();
    ASSERT_EQ(substitutions.changes.size(), 1);
    EXPECT_EQ(substitutions.changes[0].modify, Modify_Substitutions::updating(expected));

    // For vocabulary, the word field edits the entry's written text.
    const Vocabulary word{QStringLiteral("v-1"), QStringLiteral("zedu"), std::nullopt, QStringLiteral("ann")};
    AddEditVocabularyController& wordSheet = openVocabulary(word);
    EXPECT_EQ(field(&wordSheet, "word")->text(), QStringLiteral("zedu"));
    EXPECT_EQ(field(&wordSheet, "soundsLike")->text(), QString());
    type(&wordSheet, "word", QStringLiteral("zEdu"));
    save(&wordSheet)->click();
    Vocabulary expectedWord = word;
    expectedWord.written = QStringLiteral("zEdu");
    expectedWord.soundsLike = QString();
    ASSERT_EQ(vocabulary.changes.size(), 1);
    EXPECT_EQ(vocabulary.changes[0].modify, Modify_Vocabulary::updating(expectedWord));
    // The vocabulary is not fetched before the answer.
    EXPECT_EQ(delegate.refreshes, 1);
}

// Each row opens a new sheet of one kind, saves it and feeds it one answer. Redirection and
// undefined answers take the same client-error path as a client error, with the log line and alert
// text shown in the row.
TEST_F(AddEditSheetsTest, TheAnswerDecidesBetweenClosingAndAlerting)
{
    const struct
    {
        bool vocabularySheet;
        bool edit;
        ResponseType result;
        const char* log;
        const char* alert; // empty when the sheet closes
    } cases[] = {
        {false, false, ResponseType::success, "New Substitution Added", ""},
        {false, true, ResponseType::success, "Substitution Updated", ""},
        {false, false, ResponseType::serverError, "Error Adding Substitution", "Server Error adding Substitution"},
        {false, true, ResponseType::serverError, "Error Updating Substitution", "Server Error Updating Substitution"},
        {false, false, ResponseType::clientError, "Other Error Adding Substitution",
         "Client Error adding Substitution"},
        {false, true, ResponseType::clientError, "Other Error Editing Substitution",
         "Client Error Updating Substitution"},
        {false, false, ResponseType::redirection, "Other Error Adding Substitution",
         "Client Error adding Substitution"},
        {true, false, ResponseType::success, "New Vocabulary Added", ""},
        {true, true, ResponseType::success, "Vocabulary Updated", ""},
        {true, false, ResponseType::serverError, "Error Adding Vocabulary", "Server Error adding Vocabulary"},
        {true, true, ResponseType::serverError, "Error Updating Vocabulary", "Server Error Updating Vocabulary"},
        {true, false, ResponseType::clientError, "Other Error Adding or Editing Vocabulary",
         "Client Error adding Vocabulary"},
        {true, true, ResponseType::clientError, "Other Error Editing Vocabulary", "Client Error Updating Vocabulary"},
        {true, true, ResponseType::undefined, "Other Error Editing Vocabulary", "Client Error Updating Vocabulary"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        LogCapture logs;
        dialogs().reset();
        delegate.refreshes = 0;
        QWidget* sheet = nullptr;
        if (c.vocabularySheet) {
            sheet = c.edit ? &openVocabulary(Vocabulary{QStringLiteral("v1"), QStringLiteral("w"), {}, {}})
                           : &openVocabulary();
            type(sheet, "word", QStringLiteral("typed word"));
        } else {
            sheet = c.edit ? &openSubstitution(Substitutions{QStringLiteral("s1"), QStringLiteral("s"), {}, {}, {}})
                           : &openSubstitution();
            type(sheet, "spoken", QStringLiteral("typed word"));
        }
        const QPointer<QWidget> watched(sheet);
        save(sheet)->click();
        // Read after the click, because a substitution save refreshes at once; the checks below
        // count only refreshes caused by the answer.
        const int refreshesBefore = delegate.refreshes;
        if (c.vocabularySheet) {
            vocabulary.answerChange(c.result);
        } else {
            substitutions.answerChange(c.result);
        }
        // Runs pending deleteLater calls so that a sheet closed by its answer is really destroyed
        // and its guarded pointer turns null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        EXPECT_TRUE(logs.messages().contains(QString::fromUtf8(c.log))) << logs.text().toStdString();
        // An empty alert in the row means the answer should close the sheet; the row's alert text
        // is its first character.
        const bool closes = *c.alert == '\0';
        if (closes) {
            EXPECT_TRUE(dialogs().alerts.isEmpty());
            EXPECT_EQ(delegate.refreshes, refreshesBefore + 1);
            EXPECT_TRUE(watched.isNull());
        } else {
            ASSERT_EQ(dialogs().alerts.size(), 1);
            EXPECT_EQ(dialogs().alerts[0].title, QStringLiteral("Error"));
            EXPECT_EQ(dialogs().alerts[0].message, QString::fromUtf8(c.alert));
            EXPECT_EQ(delegate.refreshes, refreshesBefore);
            ASSERT_FALSE(watched.isNull());
            EXPECT_TRUE(watched->isVisible());
            const char* first = c.vocabularySheet ? "word" : "spoken";
            EXPECT_EQ(field(watched, first)->text(), QStringLiteral("typed word"));
            EXPECT_TRUE(save(watched)->isEnabled());
            // A sheet left open after an alert is deleted here so that the next row starts with no
            // sheet from this one.
            delete watched.data();
        }
    }
}

// With the send refused, the sheet never enters its saving state, so Save stays on and the
// immediate refresh does not happen either.
TEST_F(AddEditSheetsTest, NothingSentLeavesTheSheetAsItWas)
{
    substitutions.refuseToSend = true;
    AddEditSubstitutionsController& sheet = openSubstitution();
    type(&sheet, "spoken", QStringLiteral("b p"));
    save(&sheet)->click();
    EXPECT_FALSE(sheet.isSaving());
    EXPECT_TRUE(save(&sheet)->isEnabled());
    EXPECT_EQ(delegate.refreshes, 0);
}

// Each result opens a new sheet; the one from the previous pass was already deleted by its answer.
TEST_F(AddEditSheetsTest, ASheetClosedDuringItsSaveStillHearsTheAnswer)
{
    for (const ResponseType result : {ResponseType::success, ResponseType::serverError}) {
        dialogs().reset();
        delegate.refreshes = 0;
        AddEditVocabularyController& sheet = openVocabulary();
        type(&sheet, "word", QStringLiteral("acetaminophen"));
        save(&sheet)->click();
        outlet<QPushButton>(&sheet, "cancel")->click();
        // Cancel only hides a sheet that is still saving; it must outlive the deferred deletes to
        // receive its answer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(vocabularySheet.isNull()) << "gone before its answer";
        EXPECT_FALSE(vocabularySheet->isVisible());

        vocabulary.answerChange(result);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(vocabularySheet.isNull());
        EXPECT_EQ(delegate.refreshes, result == ResponseType::success ? 1 : 0);
        ASSERT_EQ(dialogs().alerts.size(), result == ResponseType::success ? 0 : 1);
        if (result != ResponseType::success) {
            // No sheet shows what was typed any more: the alert does, for the user to enter it again.
            EXPECT_EQ(dialogs().alerts[0].message,
                      QStringLiteral("Server Error adding Vocabulary\n\nWord: acetaminophen\nSounds Like: "));
        }
    }
}

// Unlike the other sheets, the shortcut sheet needs both fields. Whitespace counts as text, so {"
// ", " "} and {"a", "\n"} enable Save, while any row with an empty field leaves it off.
TEST_F(AddEditSheetsTest, ShortcutSaveNeedsBothTheNameAndTheText)
{
    const struct
    {
        const char* name;
        const char* text;
        bool enabled;
    } cases[] = {
        {"", "", false},  {"sign off", "", false}, {"", "Kind regards", false}, {" ", "", false},
        {"", " ", false}, {" ", " ", true},        {"a", "\n", true},           {"sign off", "Kind regards", true},
    };
    HttpClient client;
    ShortcutNetworkService service(client);
    // Runs the whole table on a sheet built from the given data, once new and once as an edit; no
    // row may start a request.
    const auto check = [&](std::optional<Shortcuts> data) {
        const auto sheet = std::make_unique<AddEditShortcutsController>(service, nullptr);
        sheet->setData(data);
        sheet->loadViewIfNeeded();
        EXPECT_EQ(sheet->isEdit(), data.has_value());
        QPushButton* save = outlet<QPushButton>(sheet.get(), "saveButton");
        for (const auto& c : cases) {
            outlet<QLineEdit>(sheet.get(), "name")->setText(QString::fromUtf8(c.name));
            outlet<QPlainTextEdit>(sheet.get(), "scText")->setPlainText(QString::fromUtf8(c.text));
            EXPECT_EQ(save->isEnabled(), c.enabled) << "name '" << c.name << "' text '" << c.text << "'";
        }
        EXPECT_EQ(client.pendingCount(), 0);
    };
    check(std::nullopt);
    // The entry has a name but no text, which the last part of the test relies on.
    Shortcuts own;
    own.id = 5;
    own.quickTypeName = QStringLiteral("Insert");
    own.spokenForm = QStringLiteral("sign off");
    own.ownerType = QStringLiteral("user");
    check(own);

    // An entry without its text opens with Save off, until the text is typed.
    const auto sheet = std::make_unique<AddEditShortcutsController>(service, nullptr);
    sheet->setData(own);
    sheet->loadViewIfNeeded();
    EXPECT_EQ(outlet<QLineEdit>(sheet.get(), "name")->text(), QStringLiteral("sign off"));
    EXPECT_FALSE(outlet<QPushButton>(sheet.get(), "saveButton")->isEnabled());
    outlet<QPlainTextEdit>(sheet.get(), "scText")->setPlainText(QStringLiteral("Kind regards"));
    EXPECT_TRUE(outlet<QPushButton>(sheet.get(), "saveButton")->isEnabled());
}

// Text is typed first, so Escape closes a sheet that holds input without sending anything.
TEST_F(AddEditSheetsTest, EscapeInEitherShortcutFieldClosesTheSheet)
{
    HttpClient client;
    ShortcutNetworkService service(client);
    for (const char* field : {"name", "scText"}) {
        SCOPED_TRACE(field);
        const auto sheet = std::make_unique<AddEditShortcutsController>(service, nullptr);
        sheet->loadViewIfNeeded();
        sheet->show();
        QWidget* input = sheet->findChild<QWidget*>(QString::fromUtf8(field));
        ASSERT_NE(input, nullptr);
        QTest::keyClicks(input, QStringLiteral("ab"));
        QTest::keyClick(input, Qt::Key_Escape);
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(client.pendingCount(), 0);
    }
}

} // namespace

namespace {

// Return in each sheet: a line field, the closed type list and Save save; a focused Cancel cancels; the shortcut's
// text keeps Return for its new lines.
TEST_F(AddEditSheetsTest, ReturnSavesFromTheFieldsAndPressesTheFocusedButton)
{
    // The default of textFilled lets most rows omit it; the one false row leaves the shortcut text
    // empty, so Return has nothing it may save.
    enum class Outcome { saves, cancels, newLine, nothing };
    const struct
    {
        const char* sheet;
        const char* focused;
        Qt::Key key;
        Outcome outcome;
        bool textFilled = true;
    } cases[] = {
        {"shortcut", "name", Qt::Key_Return, Outcome::saves},
        {"shortcut", "name", Qt::Key_Enter, Outcome::saves},
        {"shortcut", "typeCombo", Qt::Key_Return, Outcome::saves},
        {"shortcut", "saveButton", Qt::Key_Return, Outcome::saves},
        {"shortcut", "cancelButton", Qt::Key_Return, Outcome::cancels},
        {"shortcut", "scText", Qt::Key_Return, Outcome::newLine},
        {"shortcut", "name", Qt::Key_Return, Outcome::nothing, false},
        {"substitution", "spoken", Qt::Key_Return, Outcome::saves},
        {"substitution", "written", Qt::Key_Return, Outcome::saves},
        {"substitution", "save", Qt::Key_Return, Outcome::saves},
        {"substitution", "cancel", Qt::Key_Return, Outcome::cancels},
        {"vocabulary", "soundsLike", Qt::Key_Enter, Outcome::saves},
        {"vocabulary", "cancel", Qt::Key_Return, Outcome::cancels},
    };
    // Every row builds its own sheet. A shortcut sheet is owned by shortcutSheet, the others by
    // the fixture, and the guarded pointer lets the visibility check survive a cancel that deletes
    // the sheet.
    HttpClient client;
    ShortcutNetworkService service(client);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sheet) + " " + c.focused + (c.key == Qt::Key_Enter ? " Enter" : " Return"));
        QPointer<QWidget> sheet;
        std::unique_ptr<AddEditShortcutsController> shortcutSheet;
        const std::string kind = c.sheet;
        if (kind == "shortcut") {
            shortcutSheet = std::make_unique<AddEditShortcutsController>(service, nullptr);
            shortcutSheet->loadViewIfNeeded();
            outlet<QLineEdit>(shortcutSheet.get(), "name")->setText(QStringLiteral("sign off"));
            if (c.textFilled) {
                outlet<QPlainTextEdit>(shortcutSheet.get(), "scText")->setPlainText(QStringLiteral("Kind regards"));
            }
            sheet = shortcutSheet.get();
        } else if (kind == "substitution") {
            sheet = &openSubstitution();
            type(sheet, "spoken", QStringLiteral("b i d"));
        } else {
            sheet = &openVocabulary();
            type(sheet, "word", QStringLiteral("zEdu"));
        }
        // Key events need an active window with focus, so the row fails at once if the window
        // never becomes active.
        sheet->show();
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        QWidget* focused = outlet<QWidget>(sheet, c.focused);
        focused->setFocus();
        QTest::keyClick(focused, c.key);

        // Shortcut sheets report their own pending send; for the others, any recorded change
        // counts as sent. This relies on both lists being cleared at the end of every row.
        const bool sent = shortcutSheet ? shortcutSheet->isSending()
                                        : !substitutions.changes.isEmpty() || !vocabulary.changes.isEmpty();
        EXPECT_EQ(sent, c.outcome == Outcome::saves);
        // A sheet that was deleted counts as not visible, just like one that was hidden.
        EXPECT_EQ(!sheet.isNull() && sheet->isVisible(), c.outcome != Outcome::cancels);
        if (shortcutSheet) {
            const QString text = outlet<QPlainTextEdit>(shortcutSheet.get(), "scText")->toPlainText();
            // Only Return in the shortcut text may add a line break; a Return anywhere else must
            // leave the text on one line.
            EXPECT_EQ(text.contains(QLatin1Char('\n')), c.outcome == Outcome::newLine) << text.toStdString();
        }
        // Clearing the recorded changes, dropping every sheet and running deferred deletes lets
        // the next row start with no sheet or change left over from this one.
        substitutions.changes.clear();
        vocabulary.changes.clear();
        shortcutSheet.reset();
        delete substitutionSheet.data();
        delete vocabularySheet.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
