/*
 * Checks the gear menu that GearMenu::makeMenu builds: its items and separators in order, the
 * user-name heading, the delegate method each item calls, and where the menu opens relative to the
 * gear. RecordingGearDelegate writes one word per call and describe turns the menu into strings,
 * so each test compares plain lists. The fixture resets the shared DataManager before and after
 * each test, so the heading depends only on the credentials a test sets.
 */
#include <QAction>
#include <QMenu>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#include "FakePlatform.h"
#include "core/DataManager.h"
#include "dictation/GearMenu.h"

namespace {

// Appends one word per call, so a test can check both which method ran and that no other did.
class RecordingGearDelegate : public GearMenuDelegate
{
public:
    void onSettingsTouched() override { calls.append(QStringLiteral("settings")); }
    void onClipboardTouched() override { calls.append(QStringLiteral("clipboard")); }
    void onShortcutsTouched() override { calls.append(QStringLiteral("shortcuts")); }
    void onSignOutTouched() override { calls.append(QStringLiteral("signOut")); }
    void onQuitTouched() override { calls.append(QStringLiteral("quit")); }
    QStringList calls;
};

// The menu as text: separators as "-", disabled items in brackets.
QStringList describe(const QMenu& menu)
{
    QStringList out;
    for (const QAction* action : menu.actions()) {
        // Separators are tested first, so they show as "-" whether or not they are enabled.
        if (action->isSeparator()) {
            out.append(QStringLiteral("-"));
        } else if (!action->isEnabled()) {
            // Brackets mark an item that cannot be chosen, which is how the heading appears.
            out.append(QLatin1Char('[') + action->text() + QLatin1Char(']'));
        } else {
            out.append(action->text());
        }
    }
    return out;
}

class GearMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakePlatform::installFresh();
        DataManager::shared().resetForTesting();
    }
    void TearDown() override { DataManager::shared().resetForTesting(); }

    RecordingGearDelegate delegate;
};

TEST_F(GearMenuTest, ItemsUnderTheUserNameHeading)
{
    UserData user;
    user.userName = QStringLiteral("alice");
    DataManager::shared().userCredentials = user;
    // The test owns the returned menu, and the unique_ptr deletes it at the end of the test.
    const std::unique_ptr<QMenu> menu(GearMenu::makeMenu(delegate));
    EXPECT_EQ(describe(*menu),
              (QStringList{QStringLiteral("[alice]"), QStringLiteral("-"), QStringLiteral("Settings"),
                           QStringLiteral("-"), QStringLiteral("Clipboard History"), QStringLiteral("Shortcuts Popup"),
                           QStringLiteral("-"), QStringLiteral("Sign Out"), QStringLiteral("Quit")}));
    // Checks that no item carries a keyboard shortcut, the heading included.
    for (const QAction* action : menu->actions()) {
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
    }
}

TEST_F(GearMenuTest, HeadingWithoutCredentialsIsUnknown)
{
    // No credentials are set after the reset in SetUp, so the heading falls back to its
    // placeholder.
    const std::unique_ptr<QMenu> menu(GearMenu::makeMenu(delegate));
    EXPECT_EQ(describe(*menu).first(), QStringLiteral("[Unknown]"));
}

TEST_F(GearMenuTest, EachCommandCallsItsOwnDelegateMethod)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Settings"), QStringLiteral("settings")},
        {QStringLiteral("Clipboard History"), QStringLiteral("clipboard")},
        {QStringLiteral("Shortcuts Popup"), QStringLiteral("shortcuts")},
        {QStringLiteral("Sign Out"), QStringLiteral("signOut")},
        {QStringLiteral("Quit"), QStringLiteral("quit")},
    };
    for (const auto& [title, call] : cases) {
        SCOPED_TRACE(title.toStdString());
        // A fresh record and a fresh menu for each case, so a case sees only the calls made by its
        // own item.
        delegate.calls.clear();
        const std::unique_ptr<QMenu> menu(GearMenu::makeMenu(delegate));
        for (QAction* action : menu->actions()) {
            // Items are found by their text, so a renamed item triggers nothing and the case fails
            // with an empty record.
            if (action->text() == title) {
                action->trigger();
            }
        }
        EXPECT_EQ(delegate.calls, QStringList{call});
    }
    // The heading is no command.
    delegate.calls.clear();
    const std::unique_ptr<QMenu> menu(GearMenu::makeMenu(delegate));
    // The first action is the heading.
    menu->actions().first()->trigger();
    EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST_F(GearMenuTest, TheMenuOpensAtTheGearWhereverTheGearSitsInItsWindow)
{
    QWidget window;
    window.resize(400, 120);
    auto* gear = new QWidget(&window);
    // Moving the window puts screen and window coordinates apart, so the expected point has to be
    // mapped.
    window.move(100, 100);
    window.show();
    // Two positions of the gear check that the point moves with the gear instead of staying fixed.
    for (const QPoint place : {QPoint(0, 0), QPoint(250, 10)}) {
        gear->setGeometry(QRect(place, QSize(20, 20)));
        // 85 left of the button's top left corner and 30 below it, in screen coordinates.
        EXPECT_EQ(GearMenu::settingsItemPoint(gear), window.mapToGlobal(place) + QPoint(-85, 30));
    }
}

} // namespace
