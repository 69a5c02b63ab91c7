#pragma once

#include <QMap>
#include <QString>

class LoginViewController;

// How the rest of the application opens the windows of the sign-in and account side.
namespace AccountWindows {

// Opens the sign-in window in a new 700 by 350 window. With launchedViaURL the link's parameters take precedence
// over the saved state. The window deletes itself when it closes.
LoginViewController* showLoginWindow(bool launchedViaURL, const QMap<QString, QString>& launchParams);

// Fills the window factory's sign-in and change-password slots; main() calls it once at start.
void registerAccountWindows();

} // namespace AccountWindows
