/*
 * Checks the X11 delivery pieces against real target windows on a live X server: which application
 * is frontmost, bringing a remembered one back, pasting the clipboard into it, typing text,
 * sending key values given in their macOS form, and whether XTEST is there. Each test starts
 * target windows through the fixture's startTarget, reads and drives them through the workspace,
 * and waits for each outcome through the fixture's wait helpers before checking it.
 */
#include <gtest/gtest.h>

#include "X11TestSupport.h"
#include "platform/RemoteDesktop.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11InputTrust.h"
#include "platform/linux/X11KeySynth.h"

namespace {

// Key values in their macOS form: Command (here Ctrl) and the virtual key codes of A and Delete (backspace).
constexpr std::uint32_t commandA = 0x100000 | 0x00;
constexpr std::uint32_t backspace = 0x33;

// Adds a key synthesizer and the Qt-backed pasteboard to the workspace and target windows that
// X11TargetTest provides.
class X11DeliveryTest : public X11TargetTest
{
protected:
    X11KeySynth keys;
    QtPasteboard pasteboard;
};

TEST_F(X11DeliveryTest, FrontmostApplicationComesFromTheActiveWindow)
{
    // The test relies on the target started last being the frontmost application.
    auto target = startTarget(QStringLiteral("Target One"));
    const auto app = workspace.frontmostApplication();
    ASSERT_TRUE(app.has_value());
    EXPECT_EQ(app->pid, target->pid());
    EXPECT_EQ(app->name, QStringLiteral("QuillmarshTarget")); // the window class
    EXPECT_FALSE(app->bundleId.isEmpty());                    // the instance name
    EXPECT_EQ(app->windowTitle, QStringLiteral("Target One"));
    EXPECT_NE(app->windowId, 0u);
    EXPECT_FALSE(RemoteDesktop::isClient(*app));
    EXPECT_NE(workspace.ownPid(), target->pid());
}

TEST_F(X11DeliveryTest, ActivationBringsTheRememberedApplicationBack)
{
    auto first = startTarget(QStringLiteral("First"));
    // Taken before the second target starts, so it describes First while Second then holds the
    // front.
    const auto remembered = workspace.frontmostApplication();
    ASSERT_TRUE(remembered.has_value());
    auto second = startTarget(QStringLiteral("Second"));

    // Works even though Second started later and is in front.
    ASSERT_TRUE(workspace.activate(*remembered));
    EXPECT_TRUE(waitFrontmost(first->pid()));

    // Known only by its process (the window it was remembered by is not known): its window is found.
    Workspace::Application byProcess;
    // Only the process id is set; every other field keeps its default, so the window has to be
    // found from the process.
    byProcess.pid = second->pid();
    ASSERT_TRUE(workspace.activate(byProcess));
    EXPECT_TRUE(waitFrontmost(second->pid()));
}

TEST_F(X11DeliveryTest, AnApplicationThatQuitCannotBeActivated)
{
    auto target = startTarget(QStringLiteral("Leaving"));
    const auto remembered = workspace.frontmostApplication();
    ASSERT_TRUE(remembered.has_value());
    // Waits until the frontmost application is no longer the quit process, so activate is tried on
    // an application that is gone.
    target->quit();
    ASSERT_TRUE(X11TargetWindow::waitFor([&] {
        const auto now = workspace.frontmostApplication();
        return !now || now->pid != remembered->pid;
    }));
    EXPECT_FALSE(workspace.activate(*remembered));
}

TEST_F(X11DeliveryTest, PasteDeliversTheClipboardIntoTheTarget)
{
    auto target = startTarget(QStringLiteral("Paste Target"));
    const auto remembered = workspace.frontmostApplication();
    ASSERT_TRUE(remembered.has_value());
    // Started after the target, so it is in front and the delivery has to switch back; its empty
    // text at the end shows the paste reached only the target.
    auto other = startTarget(QStringLiteral("Other"));

    // The delivery: clipboard, activate the remembered application, then the paste chord.
    const QString text = QStringLiteral("Dictated text, with ünïcödé ✓ ");
    // The order matters: the clipboard is filled first, and the paste chord is sent only after the
    // target is confirmed frontmost, so the keystroke lands in the target.
    ASSERT_TRUE(pasteboard.setText(text));
    ASSERT_TRUE(workspace.activate(*remembered));
    ASSERT_TRUE(waitFrontmost(target->pid()));
    ASSERT_TRUE(keys.sendPaste());
    EXPECT_TRUE(target->waitForText(text)) << target->text().toStdString();
    EXPECT_TRUE(other->text().isEmpty());
}

TEST_F(X11DeliveryTest, TypedTextArrivesAsTyped)
{
    auto target = startTarget(QStringLiteral("Typing Target"));
    ASSERT_TRUE(keys.typeText(QStringLiteral("Hello, World! 1+2=3 (ok?) ~_\"'")));
    EXPECT_TRUE(target->waitForText(QStringLiteral("Hello, World! 1+2=3 (ok?) ~_\"'"))) << target->text().toStdString();

    // Characters the keyboard layout lacks go through spare key codes.
    ASSERT_TRUE(keys.typeText(QStringLiteral(" Grüße €")));
    // waitForText compares the target's whole text, so the expected value is both typed pieces in
    // order.
    EXPECT_TRUE(target->waitForText(QStringLiteral("Hello, World! 1+2=3 (ok?) ~_\"' Grüße €")))
        << target->text().toStdString();
}

TEST_F(X11DeliveryTest, KeyValuesBecomeTheirKeysWithCommandAsControl)
{
    auto target = startTarget(QStringLiteral("Key Target"));
    ASSERT_TRUE(keys.typeText(QStringLiteral("abc")));
    ASSERT_TRUE(target->waitForText(QStringLiteral("abc"))) << target->text().toStdString();
    // Removes the last character: "abc" becomes "ab".
    ASSERT_TRUE(keys.sendKey(backspace));
    ASSERT_TRUE(target->waitForText(QStringLiteral("ab")));
    // Command-A selects all (Ctrl+A here); typing then replaces the selection.
    ASSERT_TRUE(keys.sendKey(commandA));
    // With everything selected, "z" replaces "ab", leaving exactly "z".
    ASSERT_TRUE(keys.typeText(QStringLiteral("z")));
    EXPECT_TRUE(target->waitForText(QStringLiteral("z"))) << target->text().toStdString();
    EXPECT_FALSE(keys.sendKey(0x7F)); // no key has that code
}

TEST_F(X11DeliveryTest, TheServerOffersXTest)
{
    X11InputTrust trust;
    // With XTEST offered, both trust checks pass and openSettings reports false; the key
    // synthesizer and the workspace report themselves available too.
    EXPECT_TRUE(trust.isAvailable());
    EXPECT_TRUE(trust.isTrusted());
    EXPECT_FALSE(trust.openSettings());
    EXPECT_TRUE(keys.isAvailable());
    EXPECT_TRUE(workspace.isAvailable());
}

} // namespace
