/*
 * Checks the account windows that registerAccountWindows puts into the shared WindowFactory. The
 * sign-in controller the factory makes takes the hand-over only when linked. A repeated
 * change-password request from the menu shows one window, which asks for the old password. Each
 * test starts from a fresh fake platform, fresh defaults and a freshly registered factory, and
 * closes every window afterwards.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <memory>

#include "FakePlatform.h"
#include "LoginTestSupport.h"
#include "account/AccountWindows.h"
#include "account/ChangePasswordViewController.h"
#include "account/LoginViewController.h"
#include "core/UserDefaults.h"
#include "core/WindowFactory.h"

class AccountWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakePlatform::installFresh();
        UserDefaults::resetForTests();
        // Reset first and register afterwards, so each test sees the factory just as registration
        // leaves it.
        WindowFactory::shared().reset();
        AccountWindows::registerAccountWindows();
    }
    void TearDown() override
    {
        LoginTestSupport::closeAllWindows();
        WindowFactory::shared().reset();
    }
};

TEST_F(AccountWindowsTest, FactoryMakesTheSignInControllerWithItsHandOver)
{
    const WindowFactory::LaunchParams params{{QStringLiteral("ecreds"), QStringLiteral("00")},
                                             {QStringLiteral("country"), QStringLiteral("US")}};
    // Both forms are made from the same parameters; only the linked one may keep them.
    for (const bool linked : {false, true}) {
        // The unique_ptr owns the widget, which is never shown, so it is deleted at the end of
        // each pass.
        std::unique_ptr<QWidget> made(WindowFactory::shared().makeLoginViewController(linked, params));
        auto* login = qobject_cast<LoginViewController*>(made.get());
        ASSERT_NE(login, nullptr);
        EXPECT_EQ(login->objectName(), QStringLiteral("LoginPage"));
        EXPECT_EQ(login->overrideSavedLogin(), linked);
        // An unlinked controller gets empty launch parameters even though parameters were passed
        // to the factory.
        EXPECT_EQ(login->launchParams(), linked ? params : WindowFactory::LaunchParams());
        // The view loads only when the application shows it, after the hand-over.
        EXPECT_FALSE(login->isViewLoaded());
    }
}

TEST_F(AccountWindowsTest, MenuChangeAsksForTheOldPasswordInOneWindow)
{
    WindowFactory::shared().openChangePasswordWindow();
    // The second call must reuse the open window, so exactly one visible window carries this
    // object name.
    WindowFactory::shared().openChangePasswordWindow();
    const QWidgetList windows = LoginTestSupport::visibleWindows(QStringLiteral("changePasswordViewController"));
    ASSERT_EQ(windows.size(), 1);
    auto* change = qobject_cast<ChangePasswordViewController*>(windows.at(0));
    ASSERT_NE(change, nullptr);
    // A menu-started change is voluntary, so the old password field stays editable.
    EXPECT_FALSE(change->changeRequired());
    EXPECT_TRUE(change->findChild<QLineEdit*>(QStringLiteral("oldPassword"))->isEnabled());
}
