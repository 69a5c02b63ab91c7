#include <QAbstractButton>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "FakePlatform.h"
#include "core/DataManager.h"
#include "core/HttpClient.h"
#include "core/UserDefaults.h"
#include "lists/ShortcutNetworkService.h"
#include "lists/ShortcutsController.h"
#include "lists/ShortcutsPopupController.h"

namespace {

Shortcuts record(const char* kind, const char* name, const char* text, const char* owner)
{
    Shortcuts shortcut;
    shortcut.quickTypeName = QString::fromUtf8(kind);
    shortcut.spokenForm = QString::fromUtf8(name);
    shortcut.writtenForm = QString::fromUtf8(text);
    shortcut.ownerType = QString::fromUtf8(owner);
    return shortcut;
}

class ShortcutTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetForTests();
        FakePlatform::installFresh();
    }
    void TearDown() override
    {
        delete m_window.data();
        DataManager::shared().resetForTesting();
        UserDefaults::resetForTests();
    }

    // The window of that name, shown at its own size, listing `list`.
    QTableWidget* open(const std::string& name, const QList<Shortcuts>& list)
    {
        QTableWidget* table = nullptr;
        if (name == "picker") {
            auto* picker = new ShortcutsPopupController({}, m_service, nullptr);
            picker->loadViewIfNeeded();
            DataManager::shared().localShortcutList = list;
            picker->loadTable();
            m_window = picker;
            table = picker->tableView();
        } else {
            auto* window = new ShortcutsController(m_service, nullptr);
            window->loadViewIfNeeded();
            DataManager::shared().localShortcutList = list;
            window->findChild<QAbstractButton*>(QStringLiteral("orgCheckBox"))->setChecked(true);
            window->loadTable();
            m_window = window;
            table = window->tableView();
        }
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window));
        return table;
    }

    HttpClient m_client;
    ShortcutNetworkService m_service{m_client};
    QPointer<QWidget> m_window;
};

// The type, name and owner columns fit their texts with room on both sides; the text column takes the rest.
TEST_F(ShortcutTableTest, TheTextColumnTakesTheRoomTheShortColumnsLeave)
{
    const QString text = QStringLiteral("Kind regards, Dr. Demo, Quillmarsh");
    const QList<Shortcuts> list = {record("Insert", "sign off", "Kind regards, Dr. Demo, Quillmarsh", "user"),
                                   record("Template", "follow up", "Follow up in [[weeks]] weeks", "organization")};
    for (const char* name : {"picker", "shortcuts"}) {
        SCOPED_TRACE(name);
        QTableWidget* table = open(name, list);
        QHeaderView* header = table->horizontalHeader();
        const QFontMetrics metrics(table->font());
        const int textColumn = 2;
        int total = 0;
        for (int column = 0; column < table->columnCount(); ++column) {
            const int width = header->sectionSize(column);
            total += width;
            if (column == textColumn) {
                continue;
            }
            int widest = metrics.horizontalAdvance(table->horizontalHeaderItem(column)->text());
            for (int row = 0; row < table->rowCount(); ++row) {
                widest = std::max(widest, metrics.horizontalAdvance(table->item(row, column)->text()));
            }
            SCOPED_TRACE(table->horizontalHeaderItem(column)->text().toStdString());
            // Clear of the grid lines on both sides, and no wider than that: the room goes to the text.
            EXPECT_GE(width, widest + 2 * 6);
            EXPECT_LE(width, widest + 2 * 30);
        }
        EXPECT_EQ(total, table->viewport()->width()) << "the columns fill the table";
        EXPECT_GE(header->sectionSize(textColumn), metrics.horizontalAdvance(text) + 2 * 6);
        for (int column = 0; column < table->columnCount(); ++column) {
            if (column != textColumn) {
                EXPECT_GT(header->sectionSize(textColumn), header->sectionSize(column));
            }
        }
        TearDown();
        SetUp();
    }
}

Shortcuts withId(qint64 id, const char* name)
{
    Shortcuts shortcut = record("Insert", name, "text", "user");
    shortcut.id = id;
    return shortcut;
}

int selected(const QTableWidget* table)
{
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// The shortcut list keeps the chosen shortcut selected when the list comes again (after an edit), and selects the
// one that took its row when it is gone (after a delete), or the new last one.
TEST_F(ShortcutTableTest, TheShortcutListKeepsItsSelectionThroughReloads)
{
    QTableWidget* table = open("shortcuts", {withId(1, "a"), withId(2, "b"), withId(3, "c")});
    auto* window = static_cast<ShortcutsController*>(m_window.data());
    const auto reload = [&](const QList<Shortcuts>& list) {
        DataManager::shared().localShortcutList = list;
        window->loadTable();
    };
    table->selectRow(2);
    reload({withId(1, "a"), withId(2, "b"), withId(3, "c edited")});
    EXPECT_EQ(selected(table), 2);
    reload({withId(3, "c edited"), withId(1, "a"), withId(2, "b")});
    EXPECT_EQ(selected(table), 0);
    reload({withId(1, "a"), withId(2, "b")});
    EXPECT_EQ(selected(table), 0) << "the shortcut that took its row";
    EXPECT_EQ(table->currentRow(), 0);
    table->selectRow(1);
    reload({withId(1, "a")});
    EXPECT_EQ(selected(table), 0) << "the new last one";
    table->clearSelection();
    reload({withId(1, "a"), withId(2, "b")});
    EXPECT_EQ(selected(table), -1);
}

} // namespace
