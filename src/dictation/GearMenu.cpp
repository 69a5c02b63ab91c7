/*
 * Builds the gear menu fresh for each pop-up and runs it modally at the gear button. makeMenu
 * reads the signed-in user's name from DataManager for the greyed heading and connects each
 * command's triggered signal to a member function of the delegate. popUp owns the menu only while
 * exec runs; it finds the Settings action by its title and asks exec to place that item at the
 * point settingsItemPoint gives.
 */
#include "dictation/GearMenu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <memory>

#include "core/DataManager.h"

const QString GearMenu::settingsTitle = QStringLiteral("Settings");
const QString GearMenu::clipboardHistoryTitle = QStringLiteral("Clipboard History");
const QString GearMenu::shortcutsPopupTitle = QStringLiteral("Shortcuts Popup");
const QString GearMenu::signOutTitle = QStringLiteral("Sign Out");
const QString GearMenu::quitTitle = QStringLiteral("Quit");
const QString GearMenu::unknownUser = QStringLiteral("Unknown");

namespace {

void addCommand(QMenu* menu, const QString& title, GearMenuDelegate& delegate, void (GearMenuDelegate::*command)())
{
    QAction* action = menu->addAction(title);
    // The lambda holds the delegate by reference and uses the menu as its context, so the
    // connection ends when the menu is destroyed. The delegate must stay alive at least that long.
    QObject::connect(action, &QAction::triggered, menu, [&delegate, command] { (delegate.*command)(); });
}

} // namespace

QMenu* GearMenu::makeMenu(GearMenuDelegate& delegate, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const std::optional<UserData>& credentials = DataManager::shared().userCredentials;
    // A heading only: without a command it shows greyed.
    QAction* heading = menu->addAction(credentials ? credentials->userName : unknownUser);
    heading->setEnabled(false);
    menu->addSeparator();
    addCommand(menu, settingsTitle, delegate, &GearMenuDelegate::onSettingsTouched);
    menu->addSeparator();
    addCommand(menu, clipboardHistoryTitle, delegate, &GearMenuDelegate::onClipboardTouched);
    addCommand(menu, shortcutsPopupTitle, delegate, &GearMenuDelegate::onShortcutsTouched);
    menu->addSeparator();
    addCommand(menu, signOutTitle, delegate, &GearMenuDelegate::onSignOutTouched);
    addCommand(menu, quitTitle, delegate, &GearMenuDelegate::onQuitTouched);
    return menu;
}

QPoint GearMenu::settingsItemPoint(const QWidget* gearButton)
{
    // Measured from the button itself: adding its place in the window as well would open the menu that far off.
    return gearButton->mapToGlobal(QPoint(-85, 30));
}

void GearMenu::popUp(GearMenuDelegate& delegate, QWidget* gearButton)
{
    if (!gearButton) {
        return;
    }
    // The unique_ptr deletes the menu when popUp returns, and that also drops the command
    // connections.
    const std::unique_ptr<QMenu> menu(makeMenu(delegate));
    QAction* settings = nullptr;
    // Matching by title keeps the last action whose text is "Settings". If none matches, exec gets
    // null and simply opens the menu at the point.
    for (QAction* action : menu->actions()) {
        if (action->text() == settingsTitle) {
            settings = action;
        }
    }
    menu->exec(settingsItemPoint(gearButton), settings);
}
