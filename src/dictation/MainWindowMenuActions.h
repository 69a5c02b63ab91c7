#pragma once

#include <optional>

#include "core/ProgramEnd.h"

class MicViewController;
class QString;

// The main window's menu actions: the gear menu and its entries, the sign-out that the window starts, and the
// clipboard history and shortcut picker that hot keys and microphone buttons open. Owned by the main window; main
// thread only.
class MainWindowMenuActions
{
public:
    explicit MainWindowMenuActions(MicViewController& window);
    MainWindowMenuActions(const MainWindowMenuActions&) = delete;
    MainWindowMenuActions& operator=(const MainWindowMenuActions&) = delete;

    void showGearMenu();
    void onSettingsTouched();
    void onClipboardTouched();
    void onShortcutsTouched();
    void onSignOutTouched();
    void onQuitTouched();
    // `notice`: what the user is told once the last words are out, at a forced logout.
    void appLogout(bool forced, const std::optional<ProgramEnd::Notice>& notice = std::nullopt);

    void openClipboardHistoryWindow();
    void openShortcutPopupWindow();

    // Keeps every open window of the application above the others, as the main window is.
    static void raiseAllWindowsToFloating();
    static void reportMissingPart(const QString& what);

private:
    MicViewController& m_window;
};
