#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;

// The application's main menu: the application menu titled "Quillmarsh" and the "Manage" menu. There is one set of
// menus and actions for the whole application; every top-level window that takes the keyboard focus shows it in a
// menu bar of its own (createMenuBar / installMenuBar / attachMenuBar), so a check mark or an enabled state changed
// here shows in every window at once, and an item or its key equivalent acts once whichever window it came from.
// The menu only holds the items; the application delegate connects their actions.
// From the keyboard: F10 opens the application menu, Alt+Q and Alt+M open the two menus (their titles' underlined
// letters), Ctrl+, chooses Settings and Ctrl+Q quits.
class AppMenu : public QObject
{
    Q_OBJECT

public:
    explicit AppMenu(QObject* parent = nullptr);
    ~AppMenu() override;

    // The menu of the running application delegate; null before there is one.
    static AppMenu* shared();

    // The top-level menus in menu-bar order.
    QList<QMenu*> topLevelMenus() const;
    QMenu* applicationMenu() const { return m_applicationMenu.get(); }
    // The list windows' items.
    QMenu* manageMenu() const { return m_manageMenu.get(); }
    // The window the menus were last opened from (its menu bar, or its context menu), so that what an item opens
    // can stand over it; null when they were opened from the tray or the window has gone.
    QWidget* invokingWindow() const { return m_invokingWindow; }

    // A menu bar that shows the shared menus, owned by `parent`; F10 in the bar's window opens the first of them.
    QMenuBar* createMenuBar(QWidget* parent) const;
    // Gives the window the shared menus; does nothing while there is no application menu.
    static void installMenuBar(QMainWindow* window);
    // The same for a window built on a plain widget with a layout (the lists, the picker, the scratch pad): the bar
    // goes above the layout, and the window grows by the bar's height so that what it shows keeps its size. Call
    // it before the window is first shown. Returns the bar; null while there is no application menu, or when
    // `window` is no window or has no layout.
    static QMenuBar* attachMenuBar(QWidget* window);
    // A pop-up menu (owned by the caller) that holds the shared menus as submenus, for windows without a menu bar
    // and for the tray icon.
    QMenu* makePopupMenu(QWidget* parent = nullptr) const;

    // The items, named as the delegate's outlets.
    QAction* aboutMenuItem() const { return m_about; }
    QAction* settingsMenuItem() const { return m_settings; }
    QAction* helpMenuItem() const { return m_help; }
    QAction* dictationPortalMenuItem() const { return m_dictationPortal; }
    QAction* uploadLogsMenuItem() const { return m_uploadLogs; }
    QAction* resetWindowPositionsMenuItem() const { return m_resetWindowPositions; }
    QAction* audioDebugState() const { return m_audioDebug; }
    QAction* WMTestModeState() const { return m_testMode; }
    QAction* recProfilingState() const { return m_profiling; }
    QAction* checkForUpdatesMenuItem() const { return m_checkForUpdates; }
    QAction* changePasswordMenuItem() const { return m_changePassword; }
    QAction* signOutMenuItem() const { return m_signOut; }
    QAction* quitAppMenuItem() const { return m_quit; }
    // "Manage" menu.
    QAction* shortcutsMenuItem() const { return m_shortcuts; }

private:
    QAction* addItem(const QString& title);
    void noteInvokingWindow(QWidget* window) const;

    std::unique_ptr<QMenu> m_applicationMenu;
    std::unique_ptr<QMenu> m_manageMenu;
    QAction* m_about = nullptr;
    QAction* m_settings = nullptr;
    QAction* m_help = nullptr;
    QAction* m_dictationPortal = nullptr;
    QAction* m_uploadLogs = nullptr;
    QAction* m_resetWindowPositions = nullptr;
    QAction* m_audioDebug = nullptr;
    QAction* m_testMode = nullptr;
    QAction* m_profiling = nullptr;
    QAction* m_checkForUpdates = nullptr;
    QAction* m_changePassword = nullptr;
    QAction* m_signOut = nullptr;
    QAction* m_quit = nullptr;
    QAction* m_shortcuts = nullptr;
    // Noted as the menus open, also through the pop-ups this hands out.
    mutable QPointer<QWidget> m_invokingWindow;
};

// Enables and disables the account items of the main menu, found by their titles: "Settings", "Sign Out",
// "Change Password" and "Check For Updates" in the application menu, and the "Manage" menu itself. Items that are
// not found are skipped.
class MainMenuHelper
{
public:
    MainMenuHelper() = delete;

    static void enableMenuItems();
    static void disableMenuItems();
    static void setMenuItems(bool enabled);
};
