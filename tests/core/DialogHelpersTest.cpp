/*
 * Checks that DialogHelpers hand their arguments to the installed dialog service unchanged. A fake
 * platform, fresh for each test, records every alert, confirm, toast and popup, and answers
 * confirms from a prepared list. Alerts and confirms are expected at the floating window level.
 * Toasts and popups keep the view, text, seconds, size and font size the caller gave.
 */
#include <QWidget>
#include <gtest/gtest.h>

#include "FakeDialogs.h"
#include "FakePlatform.h"
#include "core/DialogHelpers.h"

namespace {

class DialogHelpersTest : public ::testing::Test
{
protected:
    // Installing a fresh fake platform for each test starts every record list empty.
    void SetUp() override { m_dialogs = &FakePlatform::installFresh().fakeDialogs(); }

    FakeDialogs* m_dialogs = nullptr;
};

TEST_F(DialogHelpersTest, AlertAndConfirmAreFloatingAndPassTheirTextsThrough)
{
    DialogHelpers::showAlert(QStringLiteral("Keychain Error"), QStringLiteral("Could not read the password"));
    ASSERT_EQ(m_dialogs->alerts.size(), 1);
    EXPECT_EQ(m_dialogs->alerts[0].title, QStringLiteral("Keychain Error"));
    EXPECT_EQ(m_dialogs->alerts[0].message, QStringLiteral("Could not read the password"));
    EXPECT_EQ(m_dialogs->alerts[0].level, Dialogs::WindowLevel::Floating);

    // The fake answers confirms in this order, so the first call returns true and the second
    // false.
    m_dialogs->confirmAnswers = {true, false};
    EXPECT_TRUE(DialogHelpers::confirm(QStringLiteral("Delete?"), QStringLiteral("OK"), QStringLiteral("Cancel")));
    EXPECT_FALSE(DialogHelpers::confirm(QStringLiteral("Delete?"), QStringLiteral("OK"), QStringLiteral("Cancel")));
    ASSERT_EQ(m_dialogs->confirms.size(), 2);
    // The second confirm's record carries its message and both button labels exactly as given.
    EXPECT_EQ(m_dialogs->confirms[1].message, QStringLiteral("Delete?"));
    EXPECT_EQ(m_dialogs->confirms[1].firstButton, QStringLiteral("OK"));
    EXPECT_EQ(m_dialogs->confirms[1].secondButton, QStringLiteral("Cancel"));
    EXPECT_EQ(m_dialogs->confirms[1].level, Dialogs::WindowLevel::Floating);
}

TEST_F(DialogHelpersTest, ToastAndPopupCarryTheCallersSizesAndTimes)
{
    QWidget view;
    // Toast and popup differ in every field, so a field passed to the wrong place would be caught.
    DialogHelpers::showNotification(&view, QStringLiteral("Transfer Mode Updated"), 3, 350, 26, 12.0);
    DialogHelpers::showPopupMessage(&view, QStringLiteral("Direct Text is not supported"), 7, 175, 80, 13.0);

    // Each call lands in its own list: one toast and one popup.
    ASSERT_EQ(m_dialogs->toasts.size(), 1);
    const auto& toast = m_dialogs->toasts[0];
    EXPECT_EQ(toast.view.data(), &view);
    EXPECT_EQ(toast.transient.text, QStringLiteral("Transfer Mode Updated"));
    EXPECT_EQ(toast.transient.seconds, 3);
    EXPECT_EQ(toast.transient.width, 350);
    EXPECT_EQ(toast.transient.height, 26);
    EXPECT_DOUBLE_EQ(toast.transient.fontSize, 12.0);

    ASSERT_EQ(m_dialogs->popups.size(), 1);
    const auto& popup = m_dialogs->popups[0];
    EXPECT_EQ(popup.view.data(), &view);
    EXPECT_EQ(popup.transient.text, QStringLiteral("Direct Text is not supported"));
    EXPECT_EQ(popup.transient.seconds, 7);
    EXPECT_EQ(popup.transient.width, 175);
    EXPECT_EQ(popup.transient.height, 80);
    EXPECT_DOUBLE_EQ(popup.transient.fontSize, 13.0);
}

} // namespace
