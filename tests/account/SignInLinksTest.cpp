/*
 * Checks the login window's two forgot links from the keyboard. SetUp installs a fresh fake
 * platform, shows a LoginViewController and waits until its window is active so focus and key
 * events reach it. For each link the test compares a grab taken with focus elsewhere against one
 * taken with Tab focus on the link, requiring the same size but different pixels. It then presses
 * Return, advances the fake scheduler so the pop-up can open, and closes it with deferred deletes
 * flushed before the next link.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "FakeAccountNetwork.h"
#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "LoginTestSupport.h"
#include "account/ForgotPassword.h"
#include "account/ForgotUsername.h"
#include "account/LoginViewController.h"
#include "account/Popover.h"
#include "core/DataManager.h"
#include "core/UserDefaults.h"

namespace {

class SignInLinksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_platform = &FakePlatform::installFresh();
        UserDefaults::resetForTests();
        DataManager::shared().resetForTesting();
        m_login = std::make_unique<LoginViewController>(m_network);
        m_login->loadViewIfNeeded();
        m_login->setGeometry(100, 100, 700, 350);
        m_login->show();
        m_login->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_login.get()));
    }
    void TearDown() override
    {
        m_login.reset();
        LoginTestSupport::closeAllWindows();
    }

    FakePlatform* m_platform = nullptr;
    FakeAccountNetwork m_network;
    std::unique_ptr<LoginViewController> m_login;
};

// Each link shows where the keyboard is when Tab reaches it, and Return opens its pop-up as Space and a click do.
TEST_F(SignInLinksTest, ALinkShowsTheFocusAndOpensOnReturn)
{
    const struct
    {
        const char* link;
        // Returns the pop-up of the link's controller, or null while no controller exists.
        std::function<QWidget*(const LoginViewController&)> popover;
    } cases[] = {
        {"forgotUsernamePopup",
         [](const LoginViewController& login) -> QWidget* {
             return login.forgotUsernameController() ? login.forgotUsernameController()->popover() : nullptr;
         }},
        {"forgotPasswordPopup",
         [](const LoginViewController& login) -> QWidget* {
             return login.forgotPasswordController() ? login.forgotPasswordController()->popover() : nullptr;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        auto* link = m_login->findChild<QPushButton*>(QString::fromLatin1(c.link));
        ASSERT_NE(link, nullptr);
        // Focus moves to the username field first so the unfocused grab shows the link without
        // focus.
        m_login->findChild<QLineEdit*>(QStringLiteral("username"))->setFocus(Qt::TabFocusReason);
        const QImage unfocused = link->grab().toImage();
        // The Tab reason gives the link the same focus that keyboard navigation would.
        link->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(link->hasFocus());
        const QImage focused = link->grab().toImage();
        EXPECT_EQ(focused.size(), unfocused.size()) << "the link keeps its size with the focus";
        EXPECT_NE(focused, unfocused) << "no focus mark";

        QTest::keyClick(link, Qt::Key_Return);
        m_platform->fakeScheduler().advance(0.5);
        QWidget* popover = c.popover(*m_login);
        ASSERT_NE(popover, nullptr) << "Return did not open the pop-up";
        EXPECT_TRUE(popover->isVisible());
        popover->close();
        // Flushing deletes the closed pop-up so the next link starts with none open.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
