#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QWidget;

// How the microphone window lives on a Linux desktop. It floats above the other windows and never takes the
// keyboard focus, so a click on it leaves the focus, and with it the delivery target, where it was. As it has no
// menu bar, its context menu and the tray icon (where the desktop has a tray) carry the application and "Manage"
// menus. The window manager's close hides it to the tray, or quits when there is no tray to come back from.
// Owned by the window. Main thread only.
class MainWindowFrame : public QObject
{
    Q_OBJECT

public:
    static const QString showWindowTitle;

    // `trayAvailable`: whether the desktop has a system tray (asked of Qt unless given, for tests).
    explicit MainWindowFrame(QWidget* window);
    MainWindowFrame(QWidget* window, bool trayAvailable);
    ~MainWindowFrame() override;

    // The flags of a floating window that never takes the focus.
    static Qt::WindowFlags windowFlags();

    // The context menu of the window: the application and "Manage" menus. Owned by the caller; null while no
    // application menu exists.
    static QMenu* makeContextMenu(QWidget* parent = nullptr);

    // Null when the desktop has no tray.
    QSystemTrayIcon* trayIcon() const { return m_tray.get(); }
    QMenu* trayMenu() const { return m_trayMenu.get(); }

    // The window manager asked to close the window: hide it to the tray, or quit (in a later turn of the event
    // loop).
    void windowCloseRequested();
    // Shows the window again (the tray's item, a second start of the program) without giving it the focus.
    void showWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTray();

    QPointer<QWidget> m_window;
    std::unique_ptr<QMenu> m_trayMenu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
};
