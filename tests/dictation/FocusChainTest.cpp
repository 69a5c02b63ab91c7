/*
 * Opens each of the application's windows in a prepared state and checks that pressing Tab moves
 * the focus through its controls in reading order. SetUp seeds the shared DataManager, the user
 * defaults and the clipboard history so that list windows open with rows. TearDown closes and
 * deletes the windows recorded in m_windows before it resets that shared state. inputs picks the
 * controls Tab can reach, readingOrder sorts them into rows by position, and walkWithTab presses
 * Tab starting from the first of them. expectedWalk rotates the reading order by one so that it
 * lines up with the walk, and the test compares the two as space-joined strings for each window,
 * with the window's name in the trace.
 */
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "../lists/FakeListServices.h"
#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "account/AccountNetwork.h"
#include "account/ChangePasswordViewController.h"
#include "account/ForgotPassword.h"
#include "account/ForgotUsername.h"
#include "account/LoginViewController.h"
#include "account/Popover.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/SettingsKeys.h"
#include "core/SetupViewController.h"
#include "core/UserDefaults.h"
#include "dictation/ClipboardHistory.h"
#include "dictation/DictationState.h"
#include "dictation/ScratchPadController.h"
#include "lists/AddEditShortcutsController.h"
#include "lists/AddEditSubstitutionsController.h"
#include "lists/AddEditVocabularyController.h"
#include "lists/ShortcutNetworkService.h"
#include "lists/ShortcutsController.h"
#include "lists/ShortcutsPopupController.h"
#include "lists/SubstitutionsController.h"
#include "lists/VocabularyController.h"
#include "preferences/PreferencesWindowController.h"

namespace {

// Gives the label that a failure prints for a widget: its object name, or the enclosing combo
// box's name for an unnamed widget directly inside one, or else its class name.
QString nameOf(const QWidget* widget)
{
    if (!widget) {
        // A null widget still yields a label, so a walk that loses the focus records a step
        // instead of crashing.
        return QStringLiteral("(nothing)");
    }
    // The line edit of an editable combo box is the combo box to the user.
    if (widget->objectName().isEmpty() && qobject_cast<const QComboBox*>(widget->parentWidget())) {
        return widget->parentWidget()->objectName();
    }
    // Unnamed controls of the same class print alike, so two such stops in a window show as
    // identical words in the walk.
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// Every control of the window that Tab can reach: shown, enabled, taking the focus by Tab, and not handing it to
// another (an editable combo box hands it to its line edit).
QList<QWidget*> inputs(QWidget* window)
{
    QList<QWidget*> out;
    // findChildren searches the whole subtree, so controls in nested layouts and pages are found;
    // the window() test then drops widgets that belong to a separate top-level window parented
    // under this one.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // isVisibleTo is false for a control on a hidden tab page, so only the shown page of a tab
        // widget contributes stops.
        if (widget->window() != window || !widget->isVisibleTo(window) || !widget->isEnabled() ||
            (widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || widget->focusProxy()) {
            continue;
        }
        // A group of radio buttons is one stop, its chosen button; the arrow keys choose within it.
        const auto* radio = qobject_cast<const QRadioButton*>(widget);
        // Only the checked button of an auto-exclusive group is kept; if no button in the group is
        // checked, none of them is listed.
        if (radio && radio->autoExclusive() && !radio->isChecked()) {
            continue;
        }
        out.append(widget);
    }
    return out;
}

// Reading order: rows from top to bottom (a control whose middle lies within a row's height belongs to that row),
// and left to right within a row.
QStringList readingOrder(QWidget* window)
{
    QList<QWidget*> controls = inputs(window);
    // Maps each widget's origin into window coordinates so that controls under different parents
    // are compared on one scale.
    const auto rect = [window](const QWidget* widget) {
        return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
    };
    // Sorting by top first lets the loop below build rows from the top down, comparing each
    // control only with the current row.
    std::sort(controls.begin(), controls.end(),
              [&](const QWidget* a, const QWidget* b) { return rect(a).top() < rect(b).top(); });
    QList<QList<QWidget*>> rows;
    for (QWidget* control : controls) {
        const int middle = rect(control).center().y();
        // For example, if a row's first control has top 10 and height 20, its bottom is 29 (a
        // QRect's bottom is top + height - 1). A control with top 22 and height 10 has its middle
        // at 26 and joins the row, while one whose middle is 30 starts a new row.
        if (rows.isEmpty() || middle > rect(rows.last().first()).bottom()) {
            rows.append(QList<QWidget*>());
        }
        rows.last().append(control);
    }
    QStringList out;
    for (QList<QWidget*>& row : rows) {
        // Within a row only the left edge decides the order, so row members of different heights
        // still read left to right.
        std::sort(row.begin(), row.end(),
                  [&](const QWidget* a, const QWidget* b) { return rect(a).x() < rect(b).x(); });
        for (const QWidget* control : row) {
            out.append(nameOf(control));
        }
    }
    return out;
}

// Puts the focus on the first control in reading order and presses Tab once per control: the names of the controls
// the focus lands on, the first one last (the chain is a ring).
QStringList walkWithTab(QWidget* window)
{
    // The controls are fetched again to find the widget whose label is the first word of the
    // reading order.
    QList<QWidget*> controls = inputs(window);
    const QStringList order = readingOrder(window);
    if (order.isEmpty()) {
        return {};
    }
    for (QWidget* control : controls) {
        // Matching is by label, so when several controls share the first label, the focus is left
        // on the last of them.
        if (nameOf(control) == order.first()) {
            control->setFocus(Qt::TabFocusReason);
        }
    }
    QStringList visited;
    // One press per control, so in a ring of n controls the n-th press brings the focus back to
    // the first one.
    for (int press = 0; press < order.size(); ++press) {
        QWidget* focused = QApplication::focusWidget();
        // With nothing focused, a single "(nothing)" entry ends the walk early, which makes the
        // result differ from the expected list.
        if (!focused) {
            visited.append(nameOf(nullptr));
            break;
        }
        // The key goes to the focused widget, so Qt's own focus chain for that widget decides
        // where the focus moves next.
        QTest::keyClick(focused, Qt::Key_Tab);
        visited.append(nameOf(QApplication::focusWidget()));
    }
    return visited;
}

// Rotates the order left by one to match what walkWithTab records: for A B C it gives B C A, and
// for an empty order an empty list.
QStringList expectedWalk(const QStringList& order)
{
    QStringList out = order.mid(1);
    if (!order.isEmpty()) {
        out.append(order.first());
    }
    return out;
}

// Builds a substitution entry with a fixed id; both strings are read as UTF-8.
Substitutions substitution(const char* spoken, const char* written)
{
    Substitutions entry;
    entry.id = QStringLiteral("s1");
    entry.spoken = QString::fromUtf8(spoken);
    entry.written = QString::fromUtf8(written);
    return entry;
}

// Builds a user-owned shortcut of the Insert quick-type with a fixed id; the shortcut picker case
// builds the same values inline.
Shortcuts shortcut(const char* name, const char* text)
{
    Shortcuts made;
    made.id = 7;
    made.quickTypeName = QStringLiteral("Insert");
    made.spokenForm = QString::fromUtf8(name);
    made.writtenForm = QString::fromUtf8(text);
    made.ownerType = QStringLiteral("user");
    return made;
}

void selectFirstRow(QAbstractItemView* table)
{
    // With an empty model, index(0, 0) is invalid and the table is left without a current cell.
    table->setCurrentIndex(table->model()->index(0, 0));
}

// Each window as the user meets it, with rows in its table (a table with a current cell is where Tab could stay).
class FocusChainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts from a fresh fake platform with cleared settings and data before the
        // rows are seeded.
        FakePlatform::installFresh();
        UserDefaults::resetForTests();
        DataManager::shared().resetForTesting();
        DataManager::shared().substitutionList = {substitution("b i d", "twice daily")};
        DataManager::shared().vocabularyList =
            QList<Vocabulary>{Vocabulary{QStringLiteral("v1"), QStringLiteral("zEdu"), QStringLiteral("zee edu"), {}}};
        // Two clipboard entries give the clipboard history table a first row to select.
        Defaults::set(SettingsKeys::clipboardHistory, QStringList{QStringLiteral("first"), QStringLiteral("second")});
    }
    void TearDown() override
    {
        // The QPointers read as null for windows that were already destroyed elsewhere, so those
        // windows are skipped instead of being deleted twice.
        for (const QPointer<QWidget>& window : m_windows) {
            if (window) {
                window->close();
                delete window.data();
            }
        }
        // Clears the flag that the scratch pad case sets, so it does not leak into later tests.
        DictationState::scratchPadOpen = false;
        // Runs the deleteLater calls queued during the test before the data is reset, so objects
        // waiting for deletion go first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DataManager::shared().resetForTesting();
    }

    // Records the window for TearDown, then shows and activates it and waits until it is active so
    // that key events reach it.
    QWidget* shown(QWidget* window)
    {
        m_windows.append(window);
        window->show();
        window->activateWindow();
        // A window that never becomes active fails with its name but is still returned, and the
        // walk runs anyway.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window)) << nameOf(window).toStdString();
        return window;
    }

    // The sign-in window with one of its recovery popovers opened from its link.
    LoginViewController* openRecovery(const char* link)
    {
        auto* login = new LoginViewController();
        // The sign-in window is recorded for TearDown even when the test walks the popover's
        // window instead.
        m_windows.append(login);
        login->show();
        login->findChild<QAbstractButton*>(QString::fromLatin1(link))->click();
        // Advancing the fake clock by one second lets work that the click scheduled run before the
        // caller looks for the popover's controller.
        FakePlatform::current().fakeScheduler().advance(1.0);
        return login;
    }

    QList<QPointer<QWidget>> m_windows;
    FakeSubstitutionsNetworkService m_substitutions;
    FakeVocabularyNetworkService m_vocabulary;
    HttpClient m_client;
    // Declared after m_client, so it is constructed after the client it is given.
    ShortcutNetworkService m_shortcuts{m_client};
};

TEST_F(FocusChainTest, TabVisitsEveryControlOnceInReadingOrderInEveryWindow)
{
    // Supplies one input named "Built-in" and ignores the second callback, so Preferences opens
    // without real audio devices.
    const InputDeviceAccess devices{[] { return std::optional<QStringList>(QStringList{QStringLiteral("Built-in")}); },
                                    [](const QString&) {}};
    struct Window
    {
        const char* name;
        std::function<QWidget*()> open;
    };
    const auto preferencesTab = [&](int tab) {
        // tab is captured by value because the outer lambda's parameter is gone by the time the
        // factory runs; devices is captured by reference and outlives the loop.
        return [&, tab]() -> QWidget* {
            auto* preferences = new PreferencesWindowController(devices);
            preferences->tabHeader()->setCurrentIndex(tab);
            return preferences;
        };
    };
    const std::vector<Window> windows{
        {"sign-in", [] { return new LoginViewController(); }},
        {"change password", [] { return new ChangePasswordViewController(); }},
        {"forgotten user name",
         [&]() -> QWidget* {
             LoginViewController* login = openRecovery("forgotUsernamePopup");
             // If no forgotten-user-name controller exists, the sign-in window itself is walked
             // instead.
             return login->forgotUsernameController() ? login->forgotUsernameController()->window() : login;
         }},
        {"forgotten password",
         [&]() -> QWidget* {
             LoginViewController* login = openRecovery("forgotPasswordPopup");
             return login->forgotPasswordController() ? login->forgotPasswordController()->window() : login;
         }},
        {"accessibility set-up", [] { return new SetupViewController(); }},
        {"scratch pad",
         [] {
             // The open flag is set before the window opens, and TearDown clears it.
             DictationState::scratchPadOpen = true;
             return ScratchPadController::openWindow(QStringLiteral("Dear [name]"), nullptr);
         }},
        {"clipboard history",
         [] {
             ClipboardHistory* history = ClipboardHistory::openWindow();
             // The view is loaded before a row is selected, so the table exists with the seeded
             // clipboard entries.
             history->loadViewIfNeeded();
             selectFirstRow(history->tableClipHistory());
             return history;
         }},
        {"shortcut picker",
         [&] {
             ShortcutsPopupController::Target target;
             target.setLastFocusedWindow = [] {};
             target.targetName = [] { return std::optional<QString>(); };
             target.pasteToPreviousWindow = [](const QString&) {};
             auto* picker = new ShortcutsPopupController(target, m_shortcuts, nullptr);
             picker->loadViewIfNeeded();
             Shortcuts shortcut;
             shortcut.id = 7;
             shortcut.quickTypeName = QStringLiteral("Insert");
             shortcut.spokenForm = QStringLiteral("sign off");
             shortcut.writtenForm = QStringLiteral("Kind regards");
             shortcut.ownerType = QStringLiteral("user");
             // The list is set after the view has loaded and before loadTable, so the table shows
             // exactly this one shortcut.
             DataManager::shared().localShortcutList = QList<Shortcuts>{shortcut};
             picker->loadTable();
             selectFirstRow(picker->tableView());
             return picker;
         }},
        {"substitutions",
         [&] {
             auto* list = new SubstitutionsController(m_substitutions);
             list->loadViewIfNeeded();
             selectFirstRow(list->tableView());
             return list;
         }},
        {"vocabulary",
         [&] {
             auto* list = new VocabularyController(m_vocabulary);
             list->loadViewIfNeeded();
             // Answers the pending fake fetch with the seeded vocabulary so the table gets its row
             // before selection.
             m_vocabulary.answerFetch(DataManager::shared().vocabularyList);
             selectFirstRow(list->tableView());
             return list;
         }},
        {"shortcuts",
         [&] {
             auto* list = new ShortcutsController(m_shortcuts, nullptr);
             list->loadViewIfNeeded();
             // After the window's own load, which forgets a list it cannot tell the owner of.
             DataManager::shared().localShortcutList = QList<Shortcuts>{shortcut("sign off", "Kind regards")};
             list->loadTable();
             selectFirstRow(list->tableView());
             return list;
         }},
        {"add substitution", [&] { return new AddEditSubstitutionsController(m_substitutions); }},
        {"edit substitution",
         [&] {
             auto* sheet = new AddEditSubstitutionsController(m_substitutions);
             // Giving the sheet data makes this the edit case, in contrast to the empty add case
             // above.
             sheet->data = substitution("b i d", "twice daily");
             return sheet;
         }},
        {"edit vocabulary",
         [&] {
             auto* sheet = new AddEditVocabularyController(m_vocabulary);
             // SetUp seeded exactly one vocabulary word, so first() has an element.
             sheet->data = DataManager::shared().vocabularyList->first();
             return sheet;
         }},
        {"edit shortcut",
         [&] {
             auto* sheet = new AddEditShortcutsController(m_shortcuts, nullptr);
             sheet->setData(shortcut("sign off", "Kind regards"));
             return sheet;
         }},
        {"preferences: General", preferencesTab(0)},
        {"preferences: Advanced", preferencesTab(1)},
        {"preferences: User", preferencesTab(2)},
        {"preferences: Hot Keys", preferencesTab(3)},
    };
    for (const Window& entry : windows) {
        SCOPED_TRACE(entry.name);
        // Each window is shown and made active before its order is read, since invisible controls
        // would be dropped from inputs.
        QWidget* window = shown(entry.open());
        const QStringList order = readingOrder(window);
        // Joining into one string makes a failure print both whole sequences side by side.
        EXPECT_EQ(walkWithTab(window).join(u' ').toStdString(), expectedWalk(order).join(u' ').toStdString());
    }
}

} // namespace
