#pragma once

#include <QObject>
#include <QPointer>
#include <QRegion>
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

    // The rounded panel that the window shows (the window's child named "mainView"): its corner radius and the
    // width of its border line.
    static constexpr double panelCornerRadius = 30.0;
    static constexpr double panelBorderWidth = 3.0;
    // The outline of a panel of that size, border line included, in the panel's own coordinates.
    static QRegion panelRegion(const QSize& size);
    // True while the window is cut to the panel's outline; with a compositor it is drawn translucent instead.
    bool isShapedByMask() const { return m_shapedByMask; }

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
    // Without a compositor the corners around the panel would show the window's own background: the window is
    // cut to the panel. With one, the corners are simply transparent and the edge stays smooth.
    void shapeToPanel();
    void updateMask();

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_panel;
    bool m_shapedByMask = false;
    std::unique_ptr<QMenu> m_trayMenu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
};
