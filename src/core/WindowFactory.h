#pragma once

#include <QMap>
#include <QString>
#include <functional>

class QWidget;

// The windows that start-up and the application menu open but that live in libraries above this one (sign-in,
// preferences, change password). The program fills the slots when it starts; an empty slot opens a placeholder
// that says which window belongs there, so the application stays usable while those windows are being built.
class WindowFactory
{
public:
    using LaunchParams = QMap<QString, QString>;
    // Makes the sign-in window's controller with its two fields already set; the caller puts it into a window.
    using LoginViewControllerMaker = std::function<QWidget*(bool overrideSavedLogin, const LaunchParams& launchParams)>;
    // Opens a window the way its owner wants it opened.
    using WindowOpener = std::function<void()>;

    static WindowFactory& shared();

    WindowFactory(const WindowFactory&) = delete;
    WindowFactory& operator=(const WindowFactory&) = delete;

    LoginViewControllerMaker loginViewController;
    WindowOpener preferencesWindow;
    WindowOpener changePasswordWindow;
    // The main microphone window, opened once the sign-in has finished.
    WindowOpener mainWindow;
    // The shortcut list window of the "Manage" menu.
    WindowOpener shortcutsWindow;

    // The sign-in controller from the slot, or a placeholder. Never null; the caller owns it.
    QWidget* makeLoginViewController(bool overrideSavedLogin, const LaunchParams& launchParams) const;
    void openPreferencesWindow() const;
    void openChangePasswordWindow() const;
    void openMainWindow() const;
    void openShortcutsWindow() const;

    // A plain view with one line of text, for a window that is not there yet.
    static QWidget* makePlaceholder(const QString& text);

    // Empties every slot. For tests.
    void reset();

private:
    WindowFactory() = default;
};
