/*
 * Carries out the main window's menu and hot-key actions, reaching into `MicViewController`'s
 * hooks, form and HID flag directly. Other windows are opened through their own helpers; windows
 * opened from hot keys are then kept on top like the main window. Parts whose hook is empty are
 * only logged as missing. Sign-out, quit and forced logout go through `AppDelegate` where one
 * exists.
 */
#include "dictation/MainWindowMenuActions.h"

#include <QApplication>
#include <QToolButton>

#include "core/AppDelegate.h"
#include "core/Log.h"
#include "core/WindowFactory.h"
#include "dictation/ClipboardHistory.h"
#include "dictation/GearMenu.h"
#include "dictation/MicViewController.h"
#include "platform/Platform.h"
#include "ui_MicViewController.h"

MainWindowMenuActions::MainWindowMenuActions(MicViewController& window) : m_window(window) {}

void MainWindowMenuActions::openClipboardHistoryWindow()
{
    LOG_INFO(QStringLiteral("Opening clipboard History Window"));
    ClipboardHistory::openWindow();
    raiseAllWindowsToFloating();
}

void MainWindowMenuActions::openShortcutPopupWindow()
{
    LOG_INFO(QStringLiteral("Opening Shortcut Popup Window"));
    // After the key event that asked for it has been handled.
    Platform::current().scheduler().after(
        0.0,
        [this] {
            if (!m_window.m_hooks.openShortcutPopupWindow) {
                reportMissingPart(QStringLiteral("shortcut picker"));
                return;
            }
            m_window.m_hooks.openShortcutPopupWindow();
            raiseAllWindowsToFloating();
        },
        &m_window);
}

void MainWindowMenuActions::raiseAllWindowsToFloating()
{
    // Only visible ordinary windows, dialogs and tool windows are touched; popups and other types
    // are skipped.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (!widget->isVisible() || (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool)) {
            continue;
        }
        // Windows already on top are left alone, so repeated calls do no work and cause no
        // flicker.
        if (!widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            // Changing the flags hides the window; it comes back where it was.
            const QPoint position = widget->pos();
            widget->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            // The position is restored before the window is shown again so it reappears in the
            // same place.
            widget->move(position);
            widget->show();
        }
    }
}

void MainWindowMenuActions::reportMissingPart(const QString& what)
{
    LOG_INFO(QStringLiteral("The ") + what + QStringLiteral(" is not available in this build"));
}

void MainWindowMenuActions::showGearMenu()
{
    GearMenu::popUp(m_window, m_window.m_ui->qmButton);
}

void MainWindowMenuActions::onSettingsTouched()
{
    LOG_INFO(QStringLiteral("Settings opened from Popup"));
    WindowFactory::shared().openPreferencesWindow();
}

void MainWindowMenuActions::onClipboardTouched()
{
    LOG_INFO(QStringLiteral("Clipboard History Menu clicked"));
    // Unlike `openClipboardHistoryWindow`, the gear menu's entry does not raise windows.
    ClipboardHistory::openWindow();
}

void MainWindowMenuActions::onShortcutsTouched()
{
    LOG_INFO(QStringLiteral("Shortcut Popup Menu Clicked"));
    // Runs at once and raises nothing, unlike the hot-key path through `openShortcutPopupWindow`.
    if (!m_window.m_hooks.openShortcutPopupWindow) {
        reportMissingPart(QStringLiteral("shortcut picker"));
        return;
    }
    m_window.m_hooks.openShortcutPopupWindow();
}

void MainWindowMenuActions::onSignOutTouched()
{
    LOG_INFO(QStringLiteral("Sign Out Menu Clicked"));
    if (AppDelegate* delegate = AppDelegate::shared()) {
        delegate->signOut();
    }
}

void MainWindowMenuActions::onQuitTouched()
{
    LOG_INFO(QStringLiteral("Quit menu clicked"));
    if (AppDelegate* delegate = AppDelegate::shared()) {
        delegate->terminate();
    } else {
        // Without an application delegate, the event loop is simply ended.
        QApplication::quit();
    }
}

void MainWindowMenuActions::appLogout(bool forced, const std::optional<ProgramEnd::Notice>& notice)
{
    // Only a voluntary logout in a phone mode deregisters this computer. The completion just logs,
    // and the logout does not wait for it.
    if (!forced && MicViewController::isPhoneMode() && m_window.m_hooks.deregisterDestination) {
        m_window.m_hooks.deregisterDestination(
            [] { LOG_INFO(QStringLiteral("Deregistration action complete with response code due to app logout")); });
    }
    // The window's running flag is left as it is here.
    if (m_window.m_isHIDMonitorRunning && m_window.m_hooks.stopHidMonitoring) {
        m_window.m_hooks.stopHidMonitoring();
    }
    if (AppDelegate* delegate = AppDelegate::shared()) {
        // The notice is passed through to the forced logout.
        delegate->forceLogout(notice);
    }
}
