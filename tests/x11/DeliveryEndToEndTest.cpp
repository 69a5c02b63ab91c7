#include <gtest/gtest.h>
#include <memory>

#include "X11DeliveryTest.h"
#include "platform/linux/X11Workspace.h"

namespace {

// The whole delivery on a real X server: the real clipboard, window activation and paste keystroke, timed by the real
// scheduler (the window manager and the target work in real time), into a target that runs as a separate client.
class DeliveryEndToEndTest : public X11DeliveryTest
{
protected:
    // The target is frontmost when the dictation starts and is remembered then; by the time the text arrives the
    // user has moved on to another window, so the delivery has to bring the target back.
    void rememberTargetThenMoveOn()
    {
        m_target = startTarget(QStringLiteral("Delivery Target"));
        controller().setLastFocusedWindow();
        const auto remembered = controller().lastFocusedApplication();
        ASSERT_TRUE(remembered.has_value());
        ASSERT_EQ(remembered->pid, m_target->pid());
        m_other = startTarget(QStringLiteral("Elsewhere"));
    }

    // After the pastes the focus goes back to the window the user went to; a keystroke typed there then comes after
    // every paste the deliveries sent (one input queue, and the target fetches the clipboard while it handles the
    // paste): once it shows, no paste is still on its way.
    void markEndOfInputWhereTheUserIs()
    {
        ASSERT_TRUE(waitFrontmost(m_other->pid()));
        ASSERT_TRUE(Platform::current().keySynth().typeText(QStringLiteral("|")));
        ASSERT_TRUE(m_other->waitForText(QStringLiteral("|"))) << m_other->text().toStdString();
    }

    std::unique_ptr<X11TargetWindow> m_target;
    std::unique_ptr<X11TargetWindow> m_other;
};

TEST_F(DeliveryEndToEndTest, AFinalTextLandsInTheRememberedWindow)
{
    ASSERT_NO_FATAL_FAILURE(rememberTargetThenMoveOn());
    const QString text = QStringLiteral("Blood pressure 120/80 – stable, no änderung");

    controller().pasteToFocus(text);
    ASSERT_TRUE(waitUntilDelivered());
    ASSERT_NO_FATAL_FAILURE(markEndOfInputWhereTheUserIs());
    EXPECT_TRUE(m_target->waitForText(text + QLatin1Char(' '))) << m_target->text().toStdString();

    EXPECT_EQ(m_other->text(), QStringLiteral("|"));
    EXPECT_TRUE(m_dialogs->alerts.isEmpty());
    // The text stays on the clipboard for the user to paste again.
    EXPECT_EQ(Platform::current().pasteboard().text(), text + QLatin1Char(' '));
}

TEST_F(DeliveryEndToEndTest, TextsInQuickSuccessionArriveOnceEachInOrder)
{
    ASSERT_NO_FATAL_FAILURE(rememberTargetThenMoveOn());

    controller().pasteToFocus(QStringLiteral("first"));
    controller().pasteToFocus(QStringLiteral("second"));
    // The second waits until the first one's keystroke has gone out: writing the clipboard now would paste it twice.
    EXPECT_EQ(controller().queuedDeliveries(), 1);
    EXPECT_EQ(Platform::current().pasteboard().text(), QStringLiteral("first "));

    ASSERT_TRUE(waitUntilDelivered());
    ASSERT_NO_FATAL_FAILURE(markEndOfInputWhereTheUserIs());
    EXPECT_TRUE(m_target->waitForText(QStringLiteral("first second "))) << m_target->text().toStdString();
    EXPECT_EQ(m_other->text(), QStringLiteral("|"));
    EXPECT_TRUE(m_dialogs->alerts.isEmpty());
}

} // namespace
