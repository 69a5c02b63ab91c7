/*
 * Tests the forgot-username and forgot-password pop-ups of the login window by driving them with
 * simulated clicks and keys. Each test installs a fresh fake platform, resets the defaults and
 * data manager, and shows a LoginViewController wired to a FakeAccountNetwork that records
 * requests instead of sending them. A pop-up appears only after the fake scheduler advances, so
 * the open helpers click, check that nothing exists yet, then advance. Alerts are read back from
 * the fake dialogs, and closed pop-ups are flushed with deferred-delete events so the next case
 * starts with none.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <functional>
#include <memory>

#include "FakeAccountNetwork.h"
#include "FakeDialogs.h"
#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "LoginTestSupport.h"
#include "account/ForgotPassword.h"
#include "account/ForgotUsername.h"
#include "account/LoginViewController.h"
#include "account/Popover.h"
#include "account/WidgetOpacity.h"
#include "core/DataManager.h"
#include "core/UserDefaults.h"

namespace {

// These reach the app through the environment in SetUpTestSuite; the tests expect kTestUrl for the
// dropdown entry at index 2 and kUsaUrl for index 0.
const QString kTestUrl = QStringLiteral("https://127.0.0.1:8443");
const QString kUsaUrl = QStringLiteral("https://usa.quillmarsh.test");

class RecoveryPopoverTest : public ::testing::Test
{
protected:
    // Runs once for the suite, before any SetUp builds a controller that reads the server
    // addresses.
    static void SetUpTestSuite()
    {
        qputenv("QUILLMARSH_URL_USA", kUsaUrl.toUtf8());
        qputenv("QUILLMARSH_URL_TEST", kTestUrl.toUtf8());
    }
    void SetUp() override
    {
        m_platform = &FakePlatform::installFresh();
        UserDefaults::resetForTests();
        DataManager::shared().resetForTesting();
        // The controller is given m_network, which is declared before m_login and so outlives it;
        // TearDown also resets m_login first.
        m_login = std::make_unique<LoginViewController>(m_network);
        m_login->loadViewIfNeeded();
        // This 700 by 350 window at (100, 100) is the area the placement test requires each pop-up
        // to stay inside.
        m_login->setGeometry(100, 100, 700, 350);
        m_login->show();
        // Index 2 is the environment whose server the tests expect to be kTestUrl; tests needing
        // another entry set the index again.
        environment()->setCurrentIndex(2);
    }
    void TearDown() override
    {
        // The controller is destroyed first, then any top-level windows still open are closed.
        m_login.reset();
        LoginTestSupport::closeAllWindows();
    }

    QComboBox* environment() const { return m_login->findChild<QComboBox*>(QStringLiteral("serverDropdown")); }
    QLineEdit* loginUsername() const { return m_login->findChild<QLineEdit*>(QStringLiteral("username")); }
    // Looks a child up by object name and records a non-fatal failure naming it when absent, still
    // returning null in that case.
    template <typename T> static T* outlet(QWidget* controller, const char* name)
    {
        T* widget = controller->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Clicks the link, expects no controller to exist straight after the click, then advances the
    // fake scheduler 0.2 s so the deferred opening runs; returns null when no pop-up opened, as
    // with an unknown environment.
    ForgotUsername* openUsernamePopover()
    {
        QTest::mouseClick(m_login->findChild<QPushButton*>(QStringLiteral("forgotUsernamePopup")), Qt::LeftButton);
        EXPECT_EQ(m_login->forgotUsernameController(), nullptr);
        scheduler().advance(0.2);
        return m_login->forgotUsernameController();
    }
    // Same sequence as openUsernamePopover, for the password link.
    ForgotPassword* openPasswordPopover()
    {
        QTest::mouseClick(m_login->findChild<QPushButton*>(QStringLiteral("forgotPasswordPopup")), Qt::LeftButton);
        EXPECT_EQ(m_login->forgotPasswordController(), nullptr);
        scheduler().advance(0.2);
        return m_login->forgotPasswordController();
    }

    FakeDialogs& dialogs() { return m_platform->fakeDialogs(); }
    FakeScheduler& scheduler() { return m_platform->fakeScheduler(); }

    FakePlatform* m_platform = nullptr;
    FakeAccountNetwork m_network;
    std::unique_ptr<LoginViewController> m_login;
};

} // namespace

// The widget's rectangle in screen coordinates, so the pop-up window and buttons inside the login
// window can be compared.
QRect globalRect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

TEST_F(RecoveryPopoverTest, PopoversStayInsideTheWindowAndOffItsButtonsWithAVisibleEdge)
{
    const struct
    {
        const char* name;
        std::function<QWidget*()> open;
    } cases[] = {
        {"user name", [this] { return static_cast<QWidget*>(openUsernamePopover()); }},
        {"password", [this] { return static_cast<QWidget*>(openPasswordPopover()); }},
    };
    // Each case checks the pop-up lies on the screen and wholly inside the login window without
    // covering its close or login button, then compares its left-middle and bottom-middle pixels
    // with the window colour.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* controller = c.open();
        ASSERT_NE(controller, nullptr);
        // The controller is a widget inside the pop-up; its top-level window is the pop-up itself.
        QWidget* popover = controller->window();
        ASSERT_TRUE(popover->isVisible());
        const QRect placed = globalRect(popover);
        EXPECT_TRUE(popover->screen()->availableGeometry().contains(placed));
        // On failure the streamed x and y show where the pop-up landed.
        EXPECT_TRUE(globalRect(m_login.get()).contains(placed)) << placed.x() << "," << placed.y();
        for (const char* button : {"closeButtonOutlet", "loginButton"}) {
            EXPECT_FALSE(placed.intersects(globalRect(outlet<QPushButton>(m_login.get(), button)))) << button;
        }
        // Its edge is drawn in a colour of its own, set apart from the window it lies on.
        const QImage image = popover->grab().toImage();
        const QColor windowColour = m_login->palette().color(QPalette::Window);
        EXPECT_NE(image.pixelColor(0, image.height() / 2), windowColour);
        EXPECT_NE(image.pixelColor(image.width() / 2, image.height() - 1), windowColour);
        // Closing and flushing deferred deletes clears the controller, which the next open helper
        // expects to be null before its click.
        popover->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(RecoveryPopoverTest, PasswordPopoverTakesOverTheTypedUserName)
{
    struct Case
    {
        QString typed;
        bool usable;
    };
    // An empty name leaves OK disabled at half opacity; a typed name enables it at full opacity.
    for (const Case& c : {Case{QString(), false}, Case{QStringLiteral("dr.smith"), true}}) {
        loginUsername()->setText(c.typed);
        ForgotPassword* popover = openPasswordPopover();
        ASSERT_NE(popover, nullptr);
        EXPECT_TRUE(popover->popover()->isVisible());
        // Transient means a click elsewhere closes it, as ClickElsewhereClosesTheTransientPopover
        // checks.
        EXPECT_TRUE(popover->popover()->isTransient());
        // The server comes from the dropdown index 2 chosen in SetUp.
        EXPECT_EQ(popover->server(), kTestUrl);
        EXPECT_EQ(outlet<QLineEdit>(popover, "QMUserName")->text(), c.typed);
        auto* ok = outlet<QPushButton>(popover, "clickOk");
        EXPECT_EQ(ok->isEnabled(), c.usable);
        EXPECT_DOUBLE_EQ(WidgetOpacity::opacity(ok), c.usable ? 1.0 : 0.5);
        popover->popover()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(RecoveryPopoverTest, OkButtonFollowsTheField)
{
    ForgotUsername* popover = openUsernamePopover();
    ASSERT_NE(popover, nullptr);
    auto* field = outlet<QLineEdit>(popover, "userEmail");
    auto* ok = outlet<QPushButton>(popover, "clickOk");
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_DOUBLE_EQ(WidgetOpacity::opacity(ok), 0.5);
    // One character enables OK; the backspace empties the field and disables it again.
    QTest::keyClicks(field, QStringLiteral("a"));
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_DOUBLE_EQ(WidgetOpacity::opacity(ok), 1.0);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_DOUBLE_EQ(WidgetOpacity::opacity(ok), 0.5);
}

TEST_F(RecoveryPopoverTest, UnknownEnvironmentOpensNoPopover)
{
    // With index -1 nothing is selected; each open attempt then raises an error alert and leaves
    // no controller, so two attempts give exactly two alerts.
    environment()->setCurrentIndex(-1);
    EXPECT_EQ(openUsernamePopover(), nullptr);
    EXPECT_EQ(openPasswordPopover(), nullptr);
    ASSERT_EQ(dialogs().alerts.size(), 2);
    for (const FakeDialogs::Alert& alert : dialogs().alerts) {
        EXPECT_EQ(alert.title, QStringLiteral("Error"));
        EXPECT_EQ(alert.message, QStringLiteral("Unknown Server Selected"));
    }
}

TEST_F(RecoveryPopoverTest, EmptyFieldIsRefusedWithoutARequest)
{
    ForgotUsername* names = openUsernamePopover();
    ASSERT_NE(names, nullptr);
    // clickOk is called directly, past the disabled button, so the empty-field check inside it is
    // what refuses the request.
    names->clickOk();
    ForgotPassword* passwords = openPasswordPopover();
    ASSERT_NE(passwords, nullptr);
    passwords->clickOk();
    ASSERT_EQ(dialogs().alerts.size(), 2);
    EXPECT_EQ(dialogs().alerts.at(0).message, QStringLiteral("You must enter your email"));
    EXPECT_EQ(dialogs().alerts.at(1).message, QStringLiteral("You must enter your Quillmarsh username"));
    EXPECT_EQ(dialogs().alerts.at(1).title, QStringLiteral("Alert"));
    // Neither refusal reached the network.
    EXPECT_TRUE(m_network.usernameRequests.isEmpty());
    EXPECT_TRUE(m_network.passwordRequests.isEmpty());
}

TEST_F(RecoveryPopoverTest, OnlyStatus200CountsAsSent)
{
    const QString usernameSent = QStringLiteral(
        "Username email has been sent. If you don't receive it in the next few minutes, the email you entered does "
        "not have any associated usernames or the email may be in your junk folder");
    const QString passwordSent = QStringLiteral(
        "Password recovery email has been sent. If you don't receive it in the next few minutes, the username you "
        "entered is not valid or the email may be in your junk folder");
    // Each status is fed back through the recorded request's completion; only 200 must bring the
    // success alert, while 204, 500 and 0 must bring the error alert.
    const int statuses[] = {200, 204, 500, 0};
    // The name typed in the login window carries over to the password pop-up, so its requests send
    // dr.smith.
    loginUsername()->setText(QStringLiteral("dr.smith"));
    // Index 0 is the environment every request below must address as kUsaUrl.
    environment()->setCurrentIndex(0);

    ForgotUsername* names = openUsernamePopover();
    ASSERT_NE(names, nullptr);
    QTest::keyClicks(outlet<QLineEdit>(names, "userEmail"), QStringLiteral("dr@example.test"));
    for (const int status : statuses) {
        SCOPED_TRACE(status);
        // Dialogs are cleared so each status is judged by its own single alert.
        dialogs().reset();
        QTest::mouseClick(outlet<QPushButton>(names, "clickOk"), Qt::LeftButton);
        ASSERT_FALSE(m_network.usernameRequests.isEmpty());
        EXPECT_EQ(m_network.usernameRequests.last().server, kUsaUrl);
        EXPECT_EQ(m_network.usernameRequests.last().value, QStringLiteral("dr@example.test"));
        // Calling the completion by hand stands in for the network's answer; the alert is checked
        // right after, with no events processed.
        m_network.usernameRequests.last().completion(status);
        ASSERT_EQ(dialogs().alerts.size(), 1);
        EXPECT_EQ(dialogs().alerts.at(0).title, status == 200 ? QStringLiteral("Success!") : QStringLiteral("Alert"));
        EXPECT_EQ(dialogs().alerts.at(0).message,
                  status == 200 ? usernameSent : QStringLiteral("Error sending username email"));
        // The pop-up stays open whatever the outcome, so the same one is clicked for the next
        // status.
        EXPECT_TRUE(names->popover()->isVisible());
    }
    EXPECT_TRUE(m_network.passwordRequests.isEmpty());
    names->popover()->close();

    ForgotPassword* passwords = openPasswordPopover();
    ASSERT_NE(passwords, nullptr);
    for (const int status : statuses) {
        SCOPED_TRACE(status);
        dialogs().reset();
        QTest::mouseClick(outlet<QPushButton>(passwords, "clickOk"), Qt::LeftButton);
        ASSERT_FALSE(m_network.passwordRequests.isEmpty());
        EXPECT_EQ(m_network.passwordRequests.last().server, kUsaUrl);
        EXPECT_EQ(m_network.passwordRequests.last().value, QStringLiteral("dr.smith"));
        m_network.passwordRequests.last().completion(status);
        ASSERT_EQ(dialogs().alerts.size(), 1);
        EXPECT_EQ(dialogs().alerts.at(0).title, status == 200 ? QStringLiteral("Success!") : QStringLiteral("Alert"));
        EXPECT_EQ(dialogs().alerts.at(0).message,
                  status == 200 ? passwordSent : QStringLiteral("Error sending password recovery email"));
        EXPECT_TRUE(passwords->popover()->isVisible());
    }
    // Four username requests, one per status; the password loop added none to this list.
    EXPECT_EQ(m_network.usernameRequests.size(), 4);
}

TEST_F(RecoveryPopoverTest, ClickElsewhereClosesTheTransientPopover)
{
    ForgotUsername* names = openUsernamePopover();
    ASSERT_NE(names, nullptr);
    // QPointer turns null once the pop-up is deleted, so its deletion can be checked without a
    // dangling pointer.
    QPointer<Popover> popover = names->popover();
    // A click inside the pop-up leaves it open; the click on the login window's field below closes
    // it.
    QTest::mouseClick(outlet<QLineEdit>(names, "userEmail"), Qt::LeftButton);
    EXPECT_TRUE(popover && popover->isVisible());
    QTest::mouseClick(loginUsername(), Qt::LeftButton);
    EXPECT_TRUE(!popover || !popover->isVisible());
    // Deletion happens only when the deferred-delete events are flushed, after which the
    // controller is cleared too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popover.isNull());
    EXPECT_EQ(m_login->forgotUsernameController(), nullptr);
}

TEST_F(RecoveryPopoverTest, FromTheKeyboardReturnSendsAndEscapeGoesBackToTheLink)
{
    // The login window is made active so keyboard focus and key events reach the link.
    m_login->activateWindow();
    auto* link = m_login->findChild<QPushButton*>(QStringLiteral("forgotPasswordPopup"));
    link->setFocus();
    // Space on the focused link opens the pop-up as a click does, once the scheduler advances.
    QTest::keyClick(link, Qt::Key_Space);
    scheduler().advance(0.2);
    ForgotPassword* names = m_login->forgotPasswordController();
    ASSERT_NE(names, nullptr);
    QPointer<Popover> popover = names->popover();
    // Events are processed so focus can move into the pop-up's name field.
    QCoreApplication::processEvents();
    auto* field = outlet<QLineEdit>(names, "QMUserName");
    ASSERT_EQ(QApplication::focusWidget(), field);

    QTest::keyClicks(field, QStringLiteral("dr.smith"));
    // Return in the field sends exactly one request.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(m_network.passwordRequests.size(), 1);

    // Escape closes the pop-up and gives activation and focus back to the login window and the
    // link that opened it.
    QTest::keyClick(field, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(!popover || !popover->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), m_login.get());
    EXPECT_EQ(QApplication::focusWidget(), link);
}
