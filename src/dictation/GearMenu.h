#pragma once

#include <QPoint>
#include <QString>

class QMenu;
class QWidget;

// What the gear menu's commands ask of the main window, which implements it.
class GearMenuDelegate
{
public:
    virtual ~GearMenuDelegate() = default;
    // Opens the preferences.
    virtual void onSettingsTouched() = 0;
    virtual void onClipboardTouched() = 0;
    virtual void onShortcutsTouched() = 0;
    virtual void onSignOutTouched() = 0;
    virtual void onQuitTouched() = 0;
};

// The main window's gear menu: the signed-in user's name as a heading, then "Settings", "Clipboard History",
// "Shortcuts Popup", "Sign Out" and "Quit", with separators between the groups. It is built anew for every click and
// dropped when it closes; its commands call the delegate. Main thread only.
class GearMenu
{
public:
    GearMenu() = delete;

    static const QString settingsTitle;
    static const QString clipboardHistoryTitle;
    static const QString shortcutsPopupTitle;
    static const QString signOutTitle;
    static const QString quitTitle;
    // The heading when no user is signed in.
    static const QString unknownUser;

    // The menu, owned by the caller. The delegate must outlive it.
    static QMenu* makeMenu(GearMenuDelegate& delegate, QWidget* parent = nullptr);
    // Where the "Settings" item lies when the menu is up: 85 pixels left of and 30 below the gear button's top left
    // corner; a global point.
    static QPoint settingsItemPoint(const QWidget* gearButton);
    // Pops the menu up at the gear button and returns when it has closed (after the chosen command has run).
    static void popUp(GearMenuDelegate& delegate, QWidget* gearButton);
};
