/*
 * Supplies the window factory with the sign-in and change-password windows. registerAccountWindows
 * stores two lambdas in WindowFactory::shared(). One builds a new sign-in controller on each call.
 * The other opens the voluntary change-password window, or brings the open one forward.
 */
#include "account/AccountWindows.h"

#include <QPointer>

#include "account/ChangePasswordViewController.h"
#include "account/LoginViewController.h"
#include "core/AppMenu.h"
#include "core/WindowFactory.h"

namespace {

LoginViewController* makeLoginViewController(bool overrideSavedLogin, const QMap<QString, QString>& launchParams)
{
    auto* controller = new LoginViewController();
    controller->setObjectName(QStringLiteral("LoginPage"));
    // Launch parameters are handed over only when the saved sign-in is to be overridden; otherwise
    // the controller keeps its own defaults.
    if (overrideSavedLogin) {
        controller->setOverrideSavedLogin(true);
        controller->setLaunchParams(launchParams);
    }
    return controller;
}

// The change the user asks for from the menu: the old password is required, and one such window is enough.
void openVoluntaryChangePasswordWindow()
{
    // The QPointer clears itself when the window is deleted, which WA_DeleteOnClose makes happen
    // on close, so the next call after closing builds a fresh window.
    static QPointer<ChangePasswordViewController> open;
    if (open) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto* controller = new ChangePasswordViewController();
    controller->setObjectName(QStringLiteral("changePasswordViewController"));
    controller->setAttribute(Qt::WA_DeleteOnClose);
    controller->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    open = controller;
    controller->loadViewIfNeeded();
    const AppMenu* menu = AppMenu::shared();
    // Without a shared menu there is no opener, and placeOver centres the window on the primary
    // screen.
    controller->placeOver(menu ? menu->invokingWindow() : nullptr);
    controller->show();
    controller->raise();
    controller->activateWindow();
}

} // namespace

namespace AccountWindows {

void registerAccountWindows()
{
    WindowFactory& factory = WindowFactory::shared();
    factory.loginViewController = [](bool overrideSavedLogin, const WindowFactory::LaunchParams& launchParams) {
        return static_cast<QWidget*>(makeLoginViewController(overrideSavedLogin, launchParams));
    };
    factory.changePasswordWindow = [] { openVoluntaryChangePasswordWindow(); };
}

} // namespace AccountWindows
