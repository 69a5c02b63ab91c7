#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "FakeDialogs.h"
#include "FakePlatform.h"
#include "StandInHarness.h"
#include "SubstitutionVocabularyRoutes.h"
#include "X11TargetWindow.h"
#include "ZeduStandIn.h"
#include "core/AppMenu.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "lists/AddEditSubstitutionsController.h"
#include "lists/SubstitutionVocabularyWindows.h"
#include "lists/SubstitutionsController.h"
#include "platform/QtScheduler.h"

namespace {

const QString kUser = QStringLiteral("demo");
const QString kPassword = QStringLiteral("Qm-Demo-pass7");

// Flattens each table row into "first column | second column", so a row holding "b i d" and "twice
// daily" reads "b i d | twice daily". A null table or one without a model gives an empty list.
QStringList rows(const QTableView* table)
{
    QStringList out;
    const QAbstractItemModel* model = table ? table->model() : nullptr;
    // The model test is part of the loop condition, so a null model ends the loop before rowCount
    // is called.
    for (int row = 0; model && row < model->rowCount(); ++row) {
        out.append(model->index(row, 0).data().toString() + QStringLiteral(" | ") +
                   model->index(row, 1).data().toString());
    }
    return out;
}

// The substitution list on a real X server: signed in to the stand-in with the demo account's entries, the user
// opens Manage > Substitutions from the menu bar, adds an entry through the sheet and deletes it again, with mouse
// clicks and typing on the real windows.
class ManageListsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without the xcb platform there is no X server to click on; TearDown returns early for a
        // skipped test because nothing was built.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server (run under Xvfb with a window manager)";
        }
        UserDefaults::resetForTests();
        FakePlatform& platform = FakePlatform::installFresh();
        m_dialogs = &platform.fakeDialogs();
        platform.setScheduler(std::make_unique<QtScheduler>());
        ASSERT_TRUE(m_standIn.start()) << m_standIn.errorString().toStdString();
        m_standIn.addAccount(kUser, kPassword);
        // The test counts on exactly three seeded rows, the third reading "b i d | twice daily".
        SubstitutionVocabularyRoutes::addDemoEntries(m_standIn.service(), kUser);
        m_standIn.exportEnvironment();
        Defaults::set(SettingsKeys::loginServer, m_standIn.baseUrlText());
        DataManager::shared().resetForTesting();
        // Credentials are set after the reset, which would otherwise clear them.
        DataManager::shared().userCredentials = UserData{kUser, kPassword, QStringLiteral("strong")};

        m_menu = std::make_unique<AppMenu>();
        SubstitutionVocabularyWindows::addManageMenuItems(*m_menu);
        // Signed in: the main window enables the account items and "Manage".
        MainMenuHelper::enableMenuItems();
        m_menuWindow = std::make_unique<QMainWindow>();
        m_menuWindow->setWindowTitle(QStringLiteral("Menu Window"));
        // The window gets the menu bar that chooseManageSubstitutions clicks; the Manage items
        // must already be in the menu.
        AppMenu::installMenuBar(m_menuWindow.get());
        m_menuWindow->resize(400, 120);
        m_menuWindow->show();
        // Clicks on the bar only land once the window is mapped on the server.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_menuWindow.get()));
    }

    void TearDown() override
    {
        if (IsSkipped()) {
            return;
        }
        // m_window is a QPointer: if the list window was never found or is already gone, data() is
        // null and the delete does nothing.
        delete m_window.data();
        m_menuWindow.reset();
        m_menu.reset();
        DataManager::shared().resetForTesting();
        FakePlatform::installFresh();
    }

    // Opens "Manage" in the menu bar and chooses "Substitutions" with the mouse.
    void chooseManageSubstitutions()
    {
        QMenuBar* bar = m_menuWindow->menuBar();
        QMenu* manage = m_menu->manageMenu();
        // Clicks the centre of the Manage entry's rectangle in the bar.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(manage->menuAction()).center());
        // The menu opens asynchronously; clicking the item before it is visible would miss it.
        ASSERT_TRUE(X11TargetWindow::waitFor([&] { return manage->isVisible(); })) << "the Manage menu did not open";
        QAction* item = SubstitutionVocabularyWindows::substitutionsMenuItem(*m_menu);
        QTest::mouseClick(manage, Qt::LeftButton, {}, manage->actionGeometry(item).center());
    }

    static void clickRow(QTableView* table, int row)
    {
        // A click on the first-column cell selects the row, which is what the delete button acts
        // on.
        const QRect cell = table->visualRect(table->model()->index(row, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    }

    StandInHarness m_standIn;
    FakeDialogs* m_dialogs = nullptr;
    std::unique_ptr<AppMenu> m_menu;
    std::unique_ptr<QMainWindow> m_menuWindow;
    QPointer<SubstitutionsController> m_window;
};

TEST_F(ManageListsTest, AnEntryAddedThroughTheSheetShowsAndIsDeletedAgain)
{
    ASSERT_NO_FATAL_FAILURE(chooseManageSubstitutions());
    ASSERT_TRUE(X11TargetWindow::waitFor([&] {
        // The active window is read afresh on each poll; qobject_cast gives null while some other
        // window, such as the menu window, is active.
        m_window = QApplication::activeWindow() ? qobject_cast<SubstitutionsController*>(QApplication::activeWindow())
                                                : nullptr;
        return m_window && rows(m_window->tableView()).size() == 3;
    })) << "the substitution window did not show the demo entries";
    EXPECT_EQ(rows(m_window->tableView()).value(2), QStringLiteral("b i d | twice daily"));

    QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("addButton")), Qt::LeftButton);
    QPointer<AddEditSubstitutionsController> sheet;
    ASSERT_TRUE(X11TargetWindow::waitFor([&] {
        // The sheet is a child of the list window; it must be the active window before the clicks
        // and typing below reach its fields.
        sheet = m_window->findChild<AddEditSubstitutionsController*>();
        return sheet && sheet->isActiveWindow();
    })) << "the sheet did not come up";
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Add Substitutions"));
    auto* spoken = sheet->findChild<QLineEdit*>(QStringLiteral("spoken"));
    auto* written = sheet->findChild<QLineEdit*>(QStringLiteral("written"));
    // Each field is clicked first so the typed keys go into it.
    QTest::mouseClick(spoken, Qt::LeftButton);
    QTest::keyClicks(spoken, QStringLiteral("follow up"));
    QTest::mouseClick(written, Qt::LeftButton);
    QTest::keyClicks(written, QStringLiteral("Follow-up in two weeks."));
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("save")), Qt::LeftButton);

    // Saving both adds a fourth row and destroys the sheet, which nulls the QPointer; on a timeout
    // the current rows are printed.
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return rows(m_window->tableView()).size() == 4 && !sheet; }))
        << rows(m_window->tableView()).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rows(m_window->tableView()).value(3), QStringLiteral("follow up | Follow-up in two weeks."));
    const auto stored =
        SubstitutionVocabularyRoutes::lists(m_standIn.service()).entries(kUser, UserListStore::List::Substitutions);
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(stored[3].value(QStringLiteral("type")).toString(), QStringLiteral("Literal"));

    // Row 3, counted from zero, is the entry just added.
    clickRow(m_window->tableView(), 3);
    QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return rows(m_window->tableView()).size() == 3; }));
    EXPECT_FALSE(rows(m_window->tableView()).contains(QStringLiteral("follow up | Follow-up in two weeks.")));
    // The delete went through exactly one confirmation and raised no alert.
    ASSERT_EQ(m_dialogs->confirms.size(), 1);
    EXPECT_TRUE(m_dialogs->alerts.isEmpty());
    EXPECT_EQ(SubstitutionVocabularyRoutes::lists(m_standIn.service())
                  .entries(kUser, UserListStore::List::Substitutions)
                  .size(),
              3);
}

} // namespace
