#pragma once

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
    void appLogout(bool forced);

    void openClipboardHistoryWindow();
    void openShortcutPopupWindow();

    // Keeps every open window of the application above the others, as the main window is.
    static void raiseAllWindowsToFloating();
    static void reportMissingPart(const QString& what);

private:
    MicViewController& m_window;
};
