/*
 * Drives ChangePasswordViewController through its named child widgets, with a fake network, fake
 * dialogs and captured log lines. Each test opens a new controller under a stored strength
 * setting, and optionally after the forced-change notification. It types into the three password
 * fields as a user would and reads back the labels' texts and colours, the meter and the send
 * button. Requests go to FakeAccountNetwork, whose answerPasswordChange plays the server's reply,
 * and alerts land in FakeDialogs. Later tests check the layout, the placement over the opener and
 * the Return and Escape keys.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <memory>

#include "FakeAccountNetwork.h"
#include "FakeDialogs.h"
#include "FakePlatform.h"
#include "LogCapture.h"
#include "account/AccountNotificationNames.h"
#include "account/ChangePasswordViewController.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/NotificationCenter.h"
#include "core/SettingsKeys.h"

namespace {

// The rating colours: red goes with a rating of 0, amber with 1 and green with the best rating, as
// the cases below pair them.
const QRgb kRed = qRgb(0xF4, 0x43, 0x36);
const QRgb kAmber = qRgb(0xFF, 0xC1, 0x08);
const QRgb kGreen = qRgb(0x00, 0xC3, 0x00);
// The colour of the initial "cannot be empty" label and of the "don't match" text.
const QRgb kSystemRed = qRgb(255, 59, 48);

class ChangePasswordViewControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh fake platform for each test, so alerts recorded by one test never reach the
        // next.
        m_platform = &FakePlatform::installFresh();
        UserDefaults::resetForTests();
        DataManager::shared().resetForTesting();
    }
    void TearDown() override
    {
        // The controller goes before DataManager is reset, so it is never alive over a reset
        // store.
        m_controller.reset();
        DataManager::shared().resetForTesting();
    }

    // The strength setting is stored before the controller is built, because the requirement is
    // taken from it then.
    ChangePasswordViewController& open(const QString& strength = QStringLiteral("strong"), bool forced = false)
    {
        Defaults::set(SettingsKeys::passwordStrength, strength);
        m_controller = std::make_unique<ChangePasswordViewController>(m_network);
        m_controller->loadViewIfNeeded();
        if (forced) {
            // The forced flag arrives the way the account code sends it, as a notification, after
            // the view has loaded.
            NotificationCenter::shared().post(AccountNotificationNames::isChangeRequired,
                                              {{AccountNotificationUserInfoKeys::changeRequired, true}});
        }
        return *m_controller;
    }

    // EXPECT_NE rather than ASSERT_NE because gtest's ASSERT macros only work in functions
    // returning void; a missing name is reported and null comes back.
    template <typename T> T* outlet(const char* name) const
    {
        T* widget = m_controller->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit* oldPassword() const { return outlet<QLineEdit>("oldPassword"); }
    QLineEdit* new1() const { return outlet<QLineEdit>("newPassword1"); }
    QLineEdit* new2() const { return outlet<QLineEdit>("newPassword2"); }
    QLabel* pwLabel() const { return outlet<QLabel>("pwLabel"); }
    QLabel* matchLabel() const { return outlet<QLabel>("pwMatchLabel"); }
    QProgressBar* meter() const { return outlet<QProgressBar>("pwStrengthIndicator"); }
    QPushButton* sendButton() const { return outlet<QPushButton>("changePasswordOutlet"); }

    // What a user's edit does: the text changes and the field reports the edit.
    static void edit(QLineEdit* field, const QString& text)
    {
        field->setText(text);
        // QLineEdit::setText does not emit textEdited, so it is emitted by hand to reach the
        // controller's handling of user edits.
        emit field->textEdited(text);
    }
    static QRgb textColor(const QWidget* widget) { return widget->palette().color(QPalette::WindowText).rgb(); }

    // Meets the strong rules in both new fields and fills the old password, so even a voluntary
    // change can be sent.
    void fillValid()
    {
        edit(oldPassword(), QStringLiteral("Old-pass1"));
        edit(new1(), QStringLiteral("Aa1!aaaa"));
        edit(new2(), QStringLiteral("Aa1!aaaa"));
    }

    FakeDialogs& dialogs() { return m_platform->fakeDialogs(); }

    FakePlatform* m_platform = nullptr;
    FakeAccountNetwork m_network;
    std::unique_ptr<ChangePasswordViewController> m_controller;
};

} // namespace

TEST_F(ChangePasswordViewControllerTest, RequirementComesFromTheSetting)
{
    struct Case
    {
        QString stored;
        PasswordStrength requirement;
    };
    // Only the exact lowercase names are recognised; an empty value, "Weak" with a capital letter
    // and an unknown word all fall back to strong.
    const Case cases[] = {
        {QStringLiteral("weak"), PasswordStrength::weak},     {QStringLiteral("medium"), PasswordStrength::medium},
        {QStringLiteral("strong"), PasswordStrength::strong}, {QString(), PasswordStrength::strong},
        {QStringLiteral("Weak"), PasswordStrength::strong},   {QStringLiteral("high"), PasswordStrength::strong},
    };
    for (const Case& c : cases) {
        // A new capture for each pass, so the log line checked is the one from this pass's open.
        LogCapture capture;
        EXPECT_EQ(open(c.stored).passwordStrengthRequirement(), c.requirement) << c.stored.toStdString();
        // The logged line ends with the raw value of the requirement actually used, not the stored
        // text.
        EXPECT_TRUE(capture.messages().contains(QStringLiteral("Password strength requirement is: ") +
                                                rawValue(c.requirement)));
    }
}

TEST_F(ChangePasswordViewControllerTest, StartsWithHiddenLabelsAndNoWayToSend)
{
    open();
    EXPECT_TRUE(pwLabel()->isHidden());
    // Without a final period, unlike the text shown after the first field is emptied by an edit.
    EXPECT_EQ(pwLabel()->text(), QStringLiteral("Password cannot be empty"));
    EXPECT_EQ(textColor(pwLabel()), kSystemRed);
    EXPECT_TRUE(matchLabel()->isHidden());
    EXPECT_EQ(matchLabel()->text(), QStringLiteral("Passwords don't match"));
    EXPECT_EQ(meter()->minimum(), 0);
    // The meter counts characters up to 20, the longest password the field keeps.
    EXPECT_EQ(meter()->maximum(), 20);
    EXPECT_FALSE(sendButton()->isEnabled());
    EXPECT_TRUE(oldPassword()->isEnabled());
    EXPECT_FALSE(m_controller->changeRequired());
}

TEST_F(ChangePasswordViewControllerTest, EveryChangeRatesLabelsAndDecidesOnSending)
{
    struct Case
    {
        const char* name;
        QString strength;
        bool forced;
        QString old;
        QString first;
        QString repeat;
        QString label;
        QRgb labelColor;
        bool matchShown;
        QString matchText;
        bool sendable;
    };
    // The label text when every rule of the set is met.
    const QString met = QStringLiteral("Password Requirements Met");
    const QString match = QStringLiteral("Passwords Match!");
    const QString noMatch = QStringLiteral("Passwords don't match");
    // Each row sets the strength and forced flag, edits the old, repeat and first fields, then
    // expects the rule label, its colour (also the meter's highlight), the match label and the
    // send button.
    const Case cases[] = {
        {"strong and matching", "strong", true, "", "Aa1!aaaa", "Aa1!aaaa", met, kGreen, true, match, true},
        // A rating of 1 already allows sending while a rule is still missing.
        {"rating one sends", "strong", true, "", "abcdefg1", "abcdefg1", "Need a special character", kAmber, true,
         match, true},
        {"voluntary without old", "strong", false, "", "Aa1!aaaa", "Aa1!aaaa", met, kGreen, true, match, false},
        {"voluntary with old", "strong", false, "Old-1", "Aa1!aaaa", "Aa1!aaaa", met, kGreen, true, match, true},
        {"different repeat", "strong", true, "", "Aa1!aaaa", "Aa1!aaab", met, kGreen, true, noMatch, false},
        {"empty repeat", "strong", true, "", "Aa1!aaaa", "", met, kGreen, false, noMatch, false},
        // Four blanks meet the weak set's only rule, yet rate 0: met, in red, and nothing to send.
        {"weak blanks", "weak", true, "", "    ", "    ", met, kRed, false, noMatch, false},
        {"weak letters", "weak", true, "", "abcd", "abcd", met, kGreen, true, match, true},
        {"medium too weak", "medium", true, "", "abc", "abc", "Need a digit", kRed, false, noMatch, false},
        {"medium one", "medium", false, "x", "abcdefg", "abcdefg", "Need a digit", kAmber, true, match, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.strength, c.forced);
        // A forced change disables the old password field from the start.
        EXPECT_EQ(oldPassword()->isEnabled(), !c.forced);
        edit(oldPassword(), c.old);
        // The repeat is filled before the first field, so the last edit runs the check with both
        // new fields filled.
        edit(new2(), c.repeat);
        edit(new1(), c.first);

        EXPECT_FALSE(pwLabel()->isHidden());
        EXPECT_EQ(pwLabel()->text(), c.label);
        EXPECT_EQ(textColor(pwLabel()), c.labelColor);
        EXPECT_EQ(meter()->palette().color(QPalette::Highlight).rgb(), c.labelColor);
        // The meter shows the first field's length: "Aa1!aaaa" gives 8.
        EXPECT_EQ(meter()->value(), c.first.size());
        EXPECT_EQ(!matchLabel()->isHidden(), c.matchShown);
        if (c.matchShown) {
            EXPECT_EQ(matchLabel()->text(), c.matchText);
            // An agreeing pair takes the rating colour; a disagreeing one stays in system red.
            EXPECT_EQ(textColor(matchLabel()), c.matchText == match ? c.labelColor : kSystemRed);
        }
        EXPECT_EQ(sendButton()->isEnabled(), c.sendable);
    }
}

TEST_F(ChangePasswordViewControllerTest, EmptyFirstFieldSaysSoAndKeepsTheMatchLabel)
{
    open(QStringLiteral("strong"), true);
    edit(new1(), QStringLiteral("Aa1!aaaa"));
    edit(new2(), QStringLiteral("Aa1!aaaa"));
    ASSERT_TRUE(sendButton()->isEnabled());
    ASSERT_FALSE(matchLabel()->isHidden());

    // Emptying the first field rates nothing and disables sending, but leaves the match label as
    // it was.
    edit(new1(), QString());
    EXPECT_EQ(pwLabel()->text(), QStringLiteral("Password cannot be empty."));
    EXPECT_FALSE(pwLabel()->isHidden());
    EXPECT_EQ(meter()->value(), 0);
    EXPECT_FALSE(sendButton()->isEnabled());
    EXPECT_FALSE(matchLabel()->isHidden());
    EXPECT_EQ(matchLabel()->text(), QStringLiteral("Passwords Match!"));
}

TEST_F(ChangePasswordViewControllerTest, RepeatFieldRunsTheWholeCheck)
{
    open(QStringLiteral("strong"), true);
    // Editing the repeat alone runs the full check, which reports the first field as empty.
    edit(new2(), QStringLiteral("Aa1!aaaa"));
    EXPECT_EQ(pwLabel()->text(), QStringLiteral("Password cannot be empty."));

    // The repeat was typed first: the match shows once the first field rates 1 with the same text.
    edit(new1(), QStringLiteral("Aa1!aaa"));
    // Either outcome is accepted for a first field one character short of the repeat; only a shown
    // "Match" would be wrong.
    EXPECT_TRUE(matchLabel()->isHidden() || matchLabel()->text() == QStringLiteral("Passwords don't match"));
    edit(new1(), QStringLiteral("Aa1!aaaa"));
    EXPECT_FALSE(matchLabel()->isHidden());
    EXPECT_EQ(matchLabel()->text(), QStringLiteral("Passwords Match!"));
    EXPECT_TRUE(sendButton()->isEnabled());

    // Clearing the old password field is a change too; a forced change does not need it.
    edit(oldPassword(), QString());
    EXPECT_TRUE(sendButton()->isEnabled());
}

TEST_F(ChangePasswordViewControllerTest, TooLongPasswordIsCutAfterTheAlert)
{
    open(QStringLiteral("strong"), true);
    // Typed key by key: the 21st character brings the alert, and the first 20 stay.
    const QString typed = QStringLiteral("Aa1!bbbbbbbbbbbbbbbbb");
    ASSERT_EQ(typed.size(), 21);
    // keyClicks types one character at a time, so the limit is crossed only by the last key.
    QTest::keyClicks(new1(), typed);
    ASSERT_EQ(dialogs().alerts.size(), 1);
    EXPECT_EQ(dialogs().alerts.at(0).title, QStringLiteral("Error"));
    EXPECT_EQ(dialogs().alerts.at(0).message, QStringLiteral("Maximum character length is 20"));
    // The field is cut back to its first 20 characters after the alert.
    EXPECT_EQ(new1()->text(), typed.left(20));
    EXPECT_EQ(meter()->value(), 20);

    // A pasted text of 30 characters: one alert, cut to 20, nothing else updated for that change.
    dialogs().reset();
    edit(new1(), QStringLiteral("abc"));
    const QString labelBefore = pwLabel()->text();
    // A pasted text longer than 20 arrives as one edit.
    const QString pasted = QStringLiteral("Zz9?").repeated(7).left(30);
    edit(new1(), pasted);
    ASSERT_EQ(dialogs().alerts.size(), 1);
    EXPECT_EQ(new1()->text(), pasted.left(20));
    // The cut change updates nothing: the label and meter still show the earlier "abc".
    EXPECT_EQ(pwLabel()->text(), labelBefore);
    EXPECT_EQ(meter()->value(), 3);
}

TEST_F(ChangePasswordViewControllerTest, NotificationSetsTheForcedChangeOnlyWithABoolean)
{
    struct Case
    {
        const char* name;
        QVariantMap userInfo;
        bool changeRequired;
        bool logsError;
    };
    const QString key = AccountNotificationUserInfoKeys::changeRequired;
    // Only a Boolean under the expected key sets the flag; a missing key, an empty map and the
    // text "true" all log the error and leave the flag false.
    const Case cases[] = {
        {"true", {{key, true}}, true, false},
        {"false", {{key, false}}, false, false},
        {"missing key", {{QStringLiteral("other"), true}}, false, true},
        {"empty", {}, false, true},
        {"not a Boolean", {{key, QStringLiteral("true")}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        // The capture starts after open, so only messages caused by the posted notification count.
        LogCapture capture;
        NotificationCenter::shared().post(AccountNotificationNames::isChangeRequired, c.userInfo);
        EXPECT_EQ(m_controller->changeRequired(), c.changeRequired);
        EXPECT_EQ(oldPassword()->isEnabled(), !c.changeRequired);
        EXPECT_EQ(capture.messages().contains(QStringLiteral("Unable to set isChanged Variable or password strength")),
                  c.logsError);
    }
}

TEST_F(ChangePasswordViewControllerTest, StopsListeningOnceItDisappears)
{
    open();
    m_controller->show();
    m_controller->close();
    NotificationCenter::shared().post(AccountNotificationNames::isChangeRequired,
                                      {{AccountNotificationUserInfoKeys::changeRequired, true}});
    // After close, the controller ignores the notification and has no observer registered under
    // that name any more.
    EXPECT_FALSE(m_controller->changeRequired());
    EXPECT_EQ(NotificationCenter::shared().observerCount(AccountNotificationNames::isChangeRequired), 0);
}

TEST_F(ChangePasswordViewControllerTest, SendsOnceAndClosesItsOwnWindowOnSuccess)
{
    open(QStringLiteral("strong"), true);
    m_controller->show();
    fillValid();
    ASSERT_TRUE(sendButton()->isEnabled());

    // A real click sends the old and new passwords with the forced flag.
    QTest::mouseClick(sendButton(), Qt::LeftButton);
    ASSERT_EQ(m_network.passwordChanges.size(), 1);
    EXPECT_EQ(m_network.passwordChanges.at(0).newpassword, QStringLiteral("Aa1!aaaa"));
    EXPECT_EQ(m_network.passwordChanges.at(0).oldpassword, QStringLiteral("Old-pass1"));
    EXPECT_TRUE(m_network.passwordChanges.at(0).changeRequired);
    EXPECT_TRUE(m_controller->isRequestRunning());
    EXPECT_FALSE(sendButton()->isEnabled());

    // A second press while the change is on its way sends nothing.
    m_controller->changePasswordButton();
    // Rechecking the fields does not enable sending while a request runs.
    edit(new2(), QStringLiteral("Aa1!aaaa"));
    EXPECT_FALSE(sendButton()->isEnabled());
    m_controller->changePasswordButton();
    EXPECT_EQ(m_network.passwordChanges.size(), 1);

    // Another window has the focus when the answer comes; it stays open.
    QWidget other;
    // Another active window checks that success closes only the controller's own window, not
    // whichever window is active.
    other.show();
    other.activateWindow();
    m_network.answerPasswordChange(true, 200, QString());
    ASSERT_EQ(dialogs().alerts.size(), 1);
    EXPECT_EQ(dialogs().alerts.at(0).title, QStringLiteral("Success"));
    EXPECT_EQ(dialogs().alerts.at(0).message, QStringLiteral("Password changed successfully"));
    EXPECT_FALSE(m_controller->isVisible());
    EXPECT_TRUE(other.isVisible());
}

TEST_F(ChangePasswordViewControllerTest, FailureKeepsTheWindowAndAllowsAnotherTry)
{
    struct Case
    {
        QString message;
        QString shown;
    };
    const Case cases[] = {
        {QStringLiteral("Password must contain a special character"),
         QStringLiteral("Error updating password - Password must contain a special character.")},
        {QString(),
         QStringLiteral("Error updating password - Unknown error. If error persists, please contact support")},
    };
    for (const Case& c : cases) {
        open(QStringLiteral("strong"), false);
        m_controller->show();
        fillValid();
        dialogs().reset();
        m_controller->changePasswordButton();
        // Counted before the answer, so the retry must add exactly one request.
        const qsizetype sent = m_network.passwordChanges.size();
        EXPECT_FALSE(m_network.passwordChanges.last().changeRequired);
        m_network.answerPasswordChange(false, 400, c.message);

        ASSERT_EQ(dialogs().alerts.size(), 1);
        EXPECT_EQ(dialogs().alerts.at(0).title, QStringLiteral("Error"));
        EXPECT_EQ(dialogs().alerts.at(0).message, c.shown);
        EXPECT_TRUE(m_controller->isVisible());
        // A failed change keeps the typed password, so the user can retry without typing it again.
        EXPECT_EQ(new1()->text(), QStringLiteral("Aa1!aaaa"));
        EXPECT_FALSE(m_controller->isRequestRunning());
        EXPECT_TRUE(sendButton()->isEnabled());
        m_controller->changePasswordButton();
        EXPECT_EQ(m_network.passwordChanges.size(), sent + 1);
        // The retry is answered too, so no request is left waiting when the next pass opens a new
        // controller.
        m_network.answerPasswordChange(false, 400, c.message);
    }
}

TEST_F(ChangePasswordViewControllerTest, AnswerAfterTheWindowWentAwayStillTellsTheUser)
{
    open(QStringLiteral("strong"), true);
    fillValid();
    m_controller->changePasswordButton();
    // The controller is destroyed while its request is still pending.
    m_controller.reset();
    m_network.answerPasswordChange(true, 200, QString());
    // The success alert still appears after the window is gone.
    ASSERT_EQ(dialogs().alerts.size(), 1);
    EXPECT_EQ(dialogs().alerts.at(0).title, QStringLiteral("Success"));
}

TEST_F(ChangePasswordViewControllerTest, CancelClosesWithoutSending)
{
    open();
    m_controller->show();
    fillValid();
    QTest::mouseClick(outlet<QPushButton>("cancelButton"), Qt::LeftButton);
    EXPECT_FALSE(m_controller->isVisible());
    // Cancel sends no request even with every field valid.
    EXPECT_TRUE(m_network.passwordChanges.isEmpty());
}

TEST_F(ChangePasswordViewControllerTest, EachMessageStandsUnderItsOwnFieldAndTheMeterIsLabelled)
{
    open();
    m_controller->show();
    // The old password is given so the pair can be sent; a differing repeat keeps the match label
    // showing "don't match".
    edit(oldPassword(), QStringLiteral("Old-pass1"));
    // Good enough to send once repeated, but still short of a rule; the repeat differs.
    edit(new1(), QStringLiteral("Aa1aaaaa"));
    edit(new2(), QStringLiteral("Aa1aaaab"));
    // Lets the layouts settle so the widgets report their final geometry.
    QCoreApplication::processEvents();
    ASSERT_TRUE(pwLabel()->isVisible());
    ASSERT_TRUE(matchLabel()->isVisible());

    const auto place = [this](const QWidget* widget) {
        // Each rectangle is in the controller's own coordinates, so widgets inside different
        // layouts can be compared.
        return QRect(widget->mapTo(m_controller.get(), QPoint(0, 0)), widget->size());
    };
    const QRect first = place(new1());
    const QRect repeat = place(new2());
    const QRect rule = place(pwLabel());
    const QRect match = place(matchLabel());
    const QRect bar = place(meter());
    // The rule the new password misses stands between it and the repeat field, in the fields' column...
    EXPECT_GE(rule.top(), first.bottom());
    EXPECT_LE(rule.bottom(), repeat.top());
    EXPECT_EQ(rule.left(), first.left());
    // ...and whether the two agree under the repeat field.
    EXPECT_GE(match.top(), repeat.bottom());
    EXPECT_EQ(match.left(), repeat.left());
    // The meter belongs to the new password too, is no field lookalike, and says what it measures.
    EXPECT_GE(bar.top(), first.bottom());
    EXPECT_LE(bar.bottom(), repeat.top());
    // Less than half a field's height, so the meter cannot be taken for a text field.
    EXPECT_LT(bar.height(), first.height() / 2);
    const auto* caption = m_controller->findChild<QLabel*>(QStringLiteral("pwStrengthLabel"));
    ASSERT_NE(caption, nullptr);
    EXPECT_FALSE(caption->text().isEmpty());
    const QRect captionPlace = place(caption);
    EXPECT_LT(captionPlace.right(), bar.left());
    // The caption stands left of the meter, and its vertical span contains the meter's centre
    // line.
    EXPECT_TRUE(captionPlace.top() <= bar.center().y() && bar.center().y() <= captionPlace.bottom());
}

TEST_F(ChangePasswordViewControllerTest, OpensCentredOverTheWindowThatOpenedIt)
{
    QWidget opener;
    opener.setGeometry(40, 30, 700, 520);
    opener.show();
    open();
    m_controller->placeOver(&opener);
    m_controller->show();
    // Frame geometry includes the window frame, so both centres are measured on the same outer
    // rectangles.
    const QPointF offset = QRectF(m_controller->frameGeometry()).center() - QRectF(opener.frameGeometry()).center();
    // Within the rounding of whole pixels.
    EXPECT_LE(std::abs(offset.x()), 3.0) << offset.x();
    EXPECT_LE(std::abs(offset.y()), 3.0) << offset.y();
}

TEST_F(ChangePasswordViewControllerTest, ReturnSendsWhenSendingIsAllowedAndEscapeCancels)
{
    open();
    m_controller->show();
    edit(new1(), QStringLiteral("Aa1!aaaa"));
    edit(new2(), QStringLiteral("Aa1!aaaa"));
    // The old password is still missing: Return sends nothing.
    QTest::keyClick(new2(), Qt::Key_Return);
    EXPECT_TRUE(m_network.passwordChanges.isEmpty());

    edit(oldPassword(), QStringLiteral("Old-pass1"));
    // With the old password filled, Return sends from any of the fields.
    QTest::keyClick(oldPassword(), Qt::Key_Return);
    ASSERT_EQ(m_network.passwordChanges.size(), 1);
    // The refusal ends the request, so Escape next finds no request running.
    m_network.answerPasswordChange(false, 400, QStringLiteral("Password was used before"));

    // Escape closes the window like Cancel and sends nothing more.
    QTest::keyClick(new1(), Qt::Key_Escape);
    EXPECT_FALSE(m_controller->isVisible());
    EXPECT_EQ(m_network.passwordChanges.size(), 1);
}
