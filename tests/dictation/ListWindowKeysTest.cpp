#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "../lists/FakeListServices.h"
#include "FakeDialogs.h"
#include "FakeKeySynth.h"
#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "FakeWorkspace.h"
#include "core/AppMenu.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "dictation/ClipboardHistory.h"
#include "dictation/ScratchPadController.h"
#include "dictation/TransferTextController.h"
#include "lists/ShortcutNetworkService.h"
#include "lists/ShortcutsController.h"
#include "lists/ShortcutsPopupController.h"
#include "lists/SubstitutionsController.h"
#include "lists/VocabularyController.h"

namespace {

// One list window as the keys see it: the window, its table, its Edit and Delete buttons (none in the clipboard
// history), and the text its first entry shows when opened. The scratch pad has its text instead of a table.
struct ListWindow
{
    QPointer<QWidget> window;
    QTableView* table = nullptr;
    QList<QAbstractButton*> editAndDelete;
    QWidget* focus = nullptr;
};

enum class Outcome {
    closes,        // the window is gone
    asksToDelete,  // the Delete button's confirmation, and nothing sent on Cancel
    opensTheEntry, // the edit window of the selected entry, over the list
    opensEmpty,    // the add window, with empty fields, over the list
    deliversEntry, // the selected text is pasted into the previous application, and the window closes
    runsShortcut,  // the picker hands the selected shortcut's text to its target, and the window closes
};

QAbstractButton* button(QWidget* window, const char* name)
{
    return window->findChild<QAbstractButton*>(QString::fromLatin1(name));
}

class ListWindowKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakePlatform::installFresh();
        UserDefaults::resetForTests();
        TransferTextController::shared().resetForTesting();
        DataManager::shared().resetForTesting();
        Substitutions entry;
        entry.id = QStringLiteral("s1");
        entry.spoken = QStringLiteral("b i d");
        entry.written = QStringLiteral("twice daily");
        DataManager::shared().substitutionList = {entry};
        DataManager::shared().vocabularyList =
            QList<Vocabulary>{Vocabulary{QStringLiteral("v1"), QStringLiteral("b i d"), QStringLiteral("bid"), {}}};
        Shortcuts shortcut;
        shortcut.id = 7;
        shortcut.quickTypeName = QStringLiteral("Insert");
        shortcut.spokenForm = QStringLiteral("b i d");
        shortcut.writtenForm = QStringLiteral("twice daily");
        shortcut.ownerType = QStringLiteral("user");
        m_shortcutList = {shortcut};
        m_picked.clear();
        Defaults::set(SettingsKeys::clipboardHistory, QStringList{QStringLiteral("b i d")});
        FakePlatform::current().fakeDialogs().confirmAnswers = {false};
        // The application the clipboard history delivers into.
        FakePlatform::current().fakeWorkspace().frontmost = FakeWorkspace::app(QStringLiteral("Editor"), 100);
    }
    void TearDown() override
    {
        if (m_list.window) {
            m_list.window->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete m_list.window.data();
        TransferTextController::shared().resetForTesting();
        DataManager::shared().resetForTesting();
    }

    ListWindow open(const std::string& name)
    {
        if (name == "substitutions") {
            auto* window = new SubstitutionsController(m_substitutions);
            m_list = ListWindow{QPointer<QWidget>(window), window->tableView(),
                                QList<QAbstractButton*>{button(window, "editButton"), button(window, "deleteButton")}};
        } else if (name == "vocabulary") {
            auto* window = new VocabularyController(m_vocabulary);
            window->loadViewIfNeeded();
            m_vocabulary.answerFetch(DataManager::shared().vocabularyList);
            m_list = ListWindow{QPointer<QWidget>(window), window->tableView(),
                                QList<QAbstractButton*>{button(window, "editButton"), button(window, "deleteButton")}};
        } else if (name == "shortcuts") {
            auto* window = new ShortcutsController(m_shortcuts, nullptr);
            window->loadViewIfNeeded();
            // After the window's own load, which forgets a list it cannot tell the owner of.
            DataManager::shared().localShortcutList = m_shortcutList;
            window->loadTable();
            m_list = ListWindow{QPointer<QWidget>(window), window->tableView(),
                                QList<QAbstractButton*>{button(window, "editButton"), button(window, "deleteButton")}};
        } else if (name == "shortcut picker") {
            ShortcutsPopupController::Target target;
            target.pasteToPreviousWindow = [this](const QString& text) { m_picked.append(text); };
            auto* window = new ShortcutsPopupController(target, m_shortcuts, nullptr);
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->loadViewIfNeeded();
            DataManager::shared().localShortcutList = m_shortcutList;
            window->loadTable();
            m_list = ListWindow{QPointer<QWidget>(window), window->tableView(), {}};
        } else if (name == "scratch pad") {
            ScratchPadController* window = ScratchPadController::openWindow(QString(), nullptr);
            m_list = ListWindow{QPointer<QWidget>(window), nullptr, {}, window->textView()};
        } else {
            ClipboardHistory* window = ClipboardHistory::openWindow();
            m_list = ListWindow{QPointer<QWidget>(window), window->tableClipHistory(), {}};
        }
        if (!m_list.focus) {
            m_list.focus = m_list.table;
        }
        m_list.window->show();
        m_list.window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_list.window));
        m_list.focus->setFocus();
        return m_list;
    }

    // The sheet opened over the list, if any: the one visible window whose parent is the list.
    QWidget* openedSheet() const
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->parentWidget() == m_list.window) {
                return window;
            }
        }
        return nullptr;
    }

    FakeSubstitutionsNetworkService m_substitutions;
    FakeVocabularyNetworkService m_vocabulary;
    HttpClient m_client;
    ShortcutNetworkService m_shortcuts{m_client};
    QList<Shortcuts> m_shortcutList;
    QStringList m_picked;
    ListWindow m_list;
};

TEST_F(ListWindowKeysTest, EditAndDeleteAreEnabledOnlyWithASelectedEntry)
{
    for (const char* name : {"substitutions", "vocabulary", "shortcuts"}) {
        SCOPED_TRACE(name);
        SetUp();
        ListWindow list = open(name);
        for (QAbstractButton* button : list.editAndDelete) {
            EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
        }
        list.table->selectRow(0);
        for (QAbstractButton* button : list.editAndDelete) {
            EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        }
        // A reload of the list drops the selection, and the buttons follow.
        list.table->clearSelection();
        for (QAbstractButton* button : list.editAndDelete) {
            EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
        }
        TearDown();
    }
}

TEST_F(ListWindowKeysTest, KeysOnTheTableOfEachListWindow)
{
    struct Case
    {
        const char* window;
        QKeyCombination key;
        Outcome outcome;
        // Only the table's keyboard cursor on the first row, as when the table has just taken the focus; else the
        // row is selected.
        bool cursorOnly = false;
    };
    const Case cases[] = {
        {"substitutions", Qt::Key_Escape, Outcome::closes},
        {"substitutions", Qt::CTRL | Qt::Key_W, Outcome::closes},
        {"substitutions", Qt::Key_Delete, Outcome::asksToDelete},
        {"substitutions", Qt::Key_Delete, Outcome::asksToDelete, true},
        {"substitutions", Qt::Key_Return, Outcome::opensTheEntry},
        {"vocabulary", Qt::Key_Escape, Outcome::closes},
        {"vocabulary", Qt::CTRL | Qt::Key_W, Outcome::closes},
        {"vocabulary", Qt::Key_Delete, Outcome::asksToDelete},
        {"vocabulary", Qt::Key_Enter, Outcome::opensTheEntry},
        {"shortcuts", Qt::Key_Escape, Outcome::closes},
        {"shortcuts", Qt::CTRL | Qt::Key_W, Outcome::closes},
        {"shortcuts", Qt::Key_Delete, Outcome::asksToDelete},
        {"shortcuts", Qt::Key_Return, Outcome::opensTheEntry},
        {"shortcuts", Qt::Key_Return, Outcome::opensTheEntry, true},
        {"clipboard history", Qt::Key_Escape, Outcome::closes},
        {"clipboard history", Qt::CTRL | Qt::Key_W, Outcome::closes},
        {"clipboard history", Qt::Key_Return, Outcome::deliversEntry},
        {"clipboard history", Qt::Key_Return, Outcome::deliversEntry, true},
        {"shortcut picker", Qt::Key_Escape, Outcome::closes},
        {"shortcut picker", Qt::CTRL | Qt::Key_W, Outcome::closes},
        {"shortcut picker", Qt::Key_Return, Outcome::runsShortcut},
        {"shortcut picker", Qt::Key_Enter, Outcome::runsShortcut, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.window) + " " + QKeySequence(test.key).toString().toStdString() +
                     (test.cursorOnly ? " (cursor only)" : ""));
        SetUp();
        ListWindow list = open(test.window);
        if (test.cursorOnly) {
            list.table->selectionModel()->setCurrentIndex(list.table->model()->index(0, 0),
                                                          QItemSelectionModel::NoUpdate);
        } else {
            list.table->selectRow(0);
        }
        QTest::keyClick(list.table, test.key.key(), test.key.keyboardModifiers());
        FakePlatform::current().fakeScheduler().advance(10.0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const FakeDialogs& dialogs = FakePlatform::current().fakeDialogs();
        switch (test.outcome) {
        case Outcome::closes:
            EXPECT_TRUE(list.window.isNull() || !list.window->isVisible());
            break;
        case Outcome::asksToDelete:
            ASSERT_EQ(dialogs.confirms.size(), 1);
            EXPECT_EQ(dialogs.confirms.first().message, QStringLiteral("Are you sure you want to delete this item"));
            EXPECT_TRUE(m_substitutions.changes.isEmpty());
            EXPECT_TRUE(m_vocabulary.changes.isEmpty());
            EXPECT_TRUE(list.window->isVisible());
            break;
        case Outcome::opensTheEntry: {
            QWidget* sheet = openedSheet();
            ASSERT_NE(sheet, nullptr);
            QStringList texts;
            for (const QLineEdit* field : sheet->findChildren<QLineEdit*>()) {
                texts.append(field->text());
            }
            EXPECT_TRUE(texts.contains(QStringLiteral("b i d"))) << texts.join(u',').toStdString();
            EXPECT_TRUE(dialogs.confirms.isEmpty());
            break;
        }
        case Outcome::opensEmpty:
            EXPECT_NE(openedSheet(), nullptr);
            break;
        case Outcome::runsShortcut:
            EXPECT_EQ(m_picked, QStringList{QStringLiteral("twice daily")});
            EXPECT_TRUE(list.window.isNull() || !list.window->isVisible());
            break;
        case Outcome::deliversEntry:
            EXPECT_EQ(FakePlatform::current().fakeKeySynth().pastedTexts(), QStringList{QStringLiteral("b i d")});
            EXPECT_TRUE(list.window.isNull());
            break;
        }
        TearDown();
    }
}

// Return on a focused button of a list window presses it, as Space does.
TEST_F(ListWindowKeysTest, ReturnOnAFocusedButtonPressesIt)
{
    const struct
    {
        const char* window;
        const char* button;
        Outcome outcome;
    } cases[] = {
        {"substitutions", "addButton", Outcome::opensEmpty},
        {"substitutions", "editButton", Outcome::opensTheEntry},
        {"substitutions", "deleteButton", Outcome::asksToDelete},
        {"vocabulary", "addButton", Outcome::opensEmpty},
        {"vocabulary", "editButton", Outcome::opensTheEntry},
        {"vocabulary", "deleteButton", Outcome::asksToDelete},
        {"shortcuts", "addButton", Outcome::opensEmpty},
        {"shortcuts", "editButton", Outcome::opensTheEntry},
        {"shortcuts", "deleteButton", Outcome::asksToDelete},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.window) + " " + test.button);
        SetUp();
        ListWindow list = open(test.window);
        list.table->selectRow(0);
        QAbstractButton* pressed = button(list.window, test.button);
        ASSERT_NE(pressed, nullptr);
        pressed->setFocus();
        ASSERT_TRUE(pressed->hasFocus());
        QTest::keyClick(pressed, Qt::Key_Return);
        const FakeDialogs& dialogs = FakePlatform::current().fakeDialogs();
        if (test.outcome == Outcome::asksToDelete) {
            EXPECT_EQ(dialogs.confirms.size(), 1);
            EXPECT_EQ(openedSheet(), nullptr);
        } else {
            QWidget* sheet = openedSheet();
            ASSERT_NE(sheet, nullptr);
            QString texts;
            for (const QLineEdit* field : sheet->findChildren<QLineEdit*>()) {
                texts += field->text();
            }
            EXPECT_EQ(texts.contains(QStringLiteral("b i d")), test.outcome == Outcome::opensTheEntry)
                << texts.toStdString();
            EXPECT_TRUE(dialogs.confirms.isEmpty());
        }
        TearDown();
    }
}

// Every window of ours that takes the keyboard focus carries the application menu, as the preferences window does:
// the microphone window never has the focus, so this is the keyboard's road to the menu. Its key equivalents act
// once, also with another window showing the same menu; F10 and Alt with a title's underlined letter open the menus;
// the bar stands above what the window shows and takes no room from it.
TEST_F(ListWindowKeysTest, EveryWindowThatTakesTheFocusCarriesTheApplicationMenu)
{
    const char* const windows[] = {"substitutions",   "vocabulary",        "shortcuts",
                                   "shortcut picker", "clipboard history", "scratch pad"};
    for (const char* name : windows) {
        SCOPED_TRACE(name);
        SetUp();
        // Without an application menu (before start-up has made it), the window as its form lays it out.
        ListWindow bare = open(name);
        const QSize bareContent = bare.focus->size();
        EXPECT_EQ(bare.window->findChild<QMenuBar*>(), nullptr);
        TearDown();

        SetUp();
        AppMenu menu;
        MainMenuHelper::enableMenuItems();
        int settings = 0;
        int signOut = 0;
        QObject::connect(menu.settingsMenuItem(), &QAction::triggered, [&] { ++settings; });
        QObject::connect(menu.signOutMenuItem(), &QAction::triggered, [&] { ++signOut; });
        // Another window showing the same menu stays open behind this one.
        QPointer<QWidget> other = ClipboardHistory::openWindow();
        ListWindow list = open(name);
        auto* bar = list.window->findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->actions().size(), 2);
        EXPECT_EQ(bar->actions().at(0)->menu(), menu.applicationMenu());
        EXPECT_EQ(bar->actions().at(1)->menu(), menu.manageMenu());
        EXPECT_EQ(bar->geometry().topLeft(), QPoint(0, 0));
        EXPECT_EQ(bar->width(), list.window->width());
        for (const QWidget* child : list.window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child != bar && child->isVisible()) {
                EXPECT_GE(child->y(), bar->geometry().bottom() + 1) << child->objectName().toStdString();
            }
        }
        EXPECT_EQ(list.focus->size(), bareContent);

        QTest::keyClick(list.focus, Qt::Key_Comma, Qt::ControlModifier);
        EXPECT_EQ(settings, 1);

        // F10: the application menu with its first item chosen; Down and Return take the next one, Settings.
        QTest::keyClick(list.focus, Qt::Key_F10);
        QMenu* application = menu.applicationMenu();
        ASSERT_TRUE(application->isVisible());
        EXPECT_EQ(application->activeAction(), menu.aboutMenuItem());
        QTest::keyClick(application, Qt::Key_Down);
        EXPECT_EQ(application->activeAction(), menu.settingsMenuItem());
        QTest::keyClick(application, Qt::Key_Return);
        EXPECT_FALSE(application->isVisible());
        EXPECT_EQ(settings, 2);

        // Alt+Q opens the same menu; Up from its first item wraps round to Quit, and once more to Sign Out.
        QTest::keyClick(list.focus, Qt::Key_Q, Qt::AltModifier);
        ASSERT_TRUE(application->isVisible());
        QTest::keyClick(application, Qt::Key_Up);
        QTest::keyClick(application, Qt::Key_Up);
        EXPECT_EQ(application->activeAction(), menu.signOutMenuItem());
        QTest::keyClick(application, Qt::Key_Return);
        EXPECT_EQ(signOut, 1);

        QTest::keyClick(list.focus, Qt::Key_M, Qt::AltModifier);
        EXPECT_TRUE(menu.manageMenu()->isVisible());
        QTest::keyClick(menu.manageMenu(), Qt::Key_Escape);
        EXPECT_FALSE(menu.manageMenu()->isVisible());
        EXPECT_TRUE(list.window->isVisible());

        // While the preferences window is open the account items are off, from every window.
        MainMenuHelper::disableMenuItems();
        QTest::keyClick(list.focus, Qt::Key_Comma, Qt::ControlModifier);
        EXPECT_EQ(settings, 2);
        MainMenuHelper::enableMenuItems();

        if (other) {
            other->close();
        }
        TearDown();
    }
}

} // namespace
