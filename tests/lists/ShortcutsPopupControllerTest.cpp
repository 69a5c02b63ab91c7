#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "LogCapture.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/HttpClient.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "lists/ShortcutNetworkService.h"
#include "lists/ShortcutsPopupController.h"

namespace {

Shortcuts record(const char* kind, const char* name, const char* text, const char* owner)
{
    Shortcuts shortcut;
    shortcut.quickTypeName = QString::fromUtf8(kind);
    shortcut.spokenForm = QString::fromUtf8(name);
    shortcut.writtenForm = QString::fromUtf8(text);
    if (owner) {
        shortcut.ownerType = QString::fromUtf8(owner);
    }
    return shortcut;
}

class ShortcutsPopupControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetForTests();
        FakePlatform::installFresh();
        DataManager::shared().localShortcutList = QList<Shortcuts>{
            record("Insert", "same", "inserted text", "user"),   record("Template", "same", "template [[x]]", "user"),
            record("Insert", "org", "org text", "organization"), record("Macro", "odd", "macro", "user"),
            record("Insert", "nobody", "no owner", nullptr),     record("Insert", "capital", "capital", "User"),
        };
        m_token = NotificationCenter::shared().addObserver(
            NotificationNames::externalSCCall, nullptr, [this](const Notification& notification) {
                posted.append(notification.userInfo.value(NotificationUserInfoKeys::shortcutName).toString());
            });
    }
    void TearDown() override
    {
        NotificationCenter::shared().removeObserver(m_token);
        DataManager::shared().resetForTesting();
        UserDefaults::resetForTests();
    }

    ShortcutsPopupController::Target target(bool withTemplate)
    {
        ShortcutsPopupController::Target made;
        made.setLastFocusedWindow = [this] { ++targetUpdates; };
        made.targetName = [] { return std::optional<QString>(QStringLiteral("Editor")); };
        made.pasteToPreviousWindow = [this](const QString& text) { pasted.append(text); };
        if (withTemplate) {
            made.openTemplate = [this](const QString& text) { templates.append(text); };
        }
        return made;
    }
    ShortcutsPopupController* make(bool withTemplate = true)
    {
        auto* picker = new ShortcutsPopupController(target(withTemplate), service, nullptr);
        picker->setAttribute(Qt::WA_DeleteOnClose);
        return picker;
    }
    static void processDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    static QStringList names(const QList<Shortcuts>& list)
    {
        QStringList out;
        for (const Shortcuts& shortcut : list) {
            out.append(shortcut.spokenForm.value_or(QString()));
        }
        return out;
    }

    HttpClient client;
    ShortcutNetworkService service{client};
    QStringList pasted;
    QStringList templates;
    QStringList posted;
    int targetUpdates = 0;
    NotificationCenter::ObserverToken m_token = 0;
};

TEST_F(ShortcutsPopupControllerTest, TheCheckBoxChoosesBetweenOwnAndAllShortcuts)
{
    std::unique_ptr<ShortcutsPopupController> picker(make());
    auto* box = picker->findChild<QCheckBox*>(QStringLiteral("showOrgCheckBox"));
    ASSERT_TRUE(box);
    box->setChecked(false);
    EXPECT_EQ(names(picker->shortcutsList()), (QStringList{"same", "same", "odd"}));
    box->setChecked(true);
    EXPECT_EQ(names(picker->shortcutsList()), (QStringList{"same", "same", "org", "odd", "nobody", "capital"}));

    QTableWidget* table = picker->tableView();
    ASSERT_EQ(table->objectName(), QStringLiteral("tableView"));
    EXPECT_EQ(table->item(2, 0)->text(), QStringLiteral("Insert (Org)"));
    EXPECT_EQ(table->item(2, 2)->text(), QStringLiteral("org text"));
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(table->item(2, column)->foreground().color(), QColor(Qt::darkGreen));
        EXPECT_NE(table->item(0, column)->foreground().color(), QColor(Qt::darkGreen));
    }
    EXPECT_EQ(table->item(5, 0)->text(), QStringLiteral("Insert"));
}

TEST_F(ShortcutsPopupControllerTest, ADoubleClickRunsTheChosenRecordAndCloses)
{
    struct Case
    {
        int row;
        bool withTemplate;
        QStringList pasted;
        QStringList templates;
        QStringList posted;
        bool closes;
    };
    const Case cases[] = {
        {0, true, {"inserted text"}, {}, {}, true},
        // The second record shares the first one's name: its own kind and text run.
        {1, true, {}, {"template [[x]]"}, {}, true},
        {1, false, {}, {}, {"same"}, true},
        {3, true, {}, {}, {}, true},
        {-1, true, {}, {}, {}, false},
        {42, true, {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        pasted.clear();
        templates.clear();
        posted.clear();
        LogCapture log;
        QPointer<ShortcutsPopupController> picker = make(c.withTemplate);
        picker->loadTable();
        picker->tableViewDoubleClick(c.row);
        processDeletes();
        EXPECT_EQ(pasted, c.pasted) << c.row;
        EXPECT_EQ(templates, c.templates) << c.row;
        EXPECT_EQ(posted, c.posted) << c.row;
        EXPECT_EQ(picker.isNull(), c.closes) << c.row;
        EXPECT_EQ(log.text().contains(QStringLiteral("Unknown Shortcut Type")), c.row == 3);
        delete picker.data();
    }
}

TEST_F(ShortcutsPopupControllerTest, TargetPollingStopsWhenThePickerClosesWhateverTheSettingSaysThen)
{
    Defaults::set(SettingsKeys::pollForLastTarget, true);
    // Kept after it closes, so only its going away can stop the timer.
    std::unique_ptr<ShortcutsPopupController> picker(make());
    picker->setAttribute(Qt::WA_DeleteOnClose, false);
    picker->show();
    EXPECT_TRUE(picker->isTargetPolling());
    const int atOpen = targetUpdates;
    EXPECT_EQ(atOpen, 2);
    FakePlatform::current().fakeScheduler().advance(2.0);
    EXPECT_EQ(targetUpdates, atOpen + 2);

    Defaults::set(SettingsKeys::pollForLastTarget, false);
    picker->close();
    EXPECT_FALSE(picker->isTargetPolling());
    FakePlatform::current().fakeScheduler().advance(5.0);
    EXPECT_EQ(targetUpdates, atOpen + 2);
}

TEST_F(ShortcutsPopupControllerTest, WithoutPollingNoTimerRuns)
{
    std::unique_ptr<ShortcutsPopupController> picker(make());
    picker->show();
    EXPECT_FALSE(picker->isTargetPolling());
    EXPECT_EQ(targetUpdates, 1);
    FakePlatform::current().fakeScheduler().advance(5.0);
    EXPECT_EQ(targetUpdates, 1);
    picker->close();
}

} // namespace
