#include <gtest/gtest.h>
#include <memory>

#include "X11DeliveryTest.h"
#include "X11Input.h"
#include "platform/linux/X11KeySynth.h"
#include "platform/linux/X11Workspace.h"

#include <QWidget>
#include <algorithm>
#include <utility>

namespace {

// The real window manager, but one that serves an activation only after a while (as a busy desktop takes half a
// second, longer than the settle time before the keystroke): what the focus check is for.
class SlowWindowManager : public Workspace
{
public:
    static constexpr double servedAfter = 0.5;

    bool isAvailable() const override { return m_x11.isAvailable(); }
    QString unavailableReason() const override { return m_x11.unavailableReason(); }
    std::optional<Application> frontmostApplication() const override { return m_x11.frontmostApplication(); }
    bool activate(const Application& app) override
    {
        Platform::current().scheduler().after(servedAfter, [this, app] { m_x11.activate(app); });
        return true;
    }
    bool hasKeyboardFocus(const Application& app) const override { return m_x11.hasKeyboardFocus(app); }
    void openUrl(const QUrl& url, std::function<void(bool opened)> completion) override
    {
        m_x11.openUrl(url, std::move(completion));
    }
    bool hasCompositor() const override { return m_x11.hasCompositor(); }
    qint64 ownPid() const override { return m_x11.ownPid(); }

private:
    X11Workspace m_x11;
};

// The real window manager, with a window of ours that takes the focus just after the first activation was asked
// for: the scratch pad that a template chosen in the shortcut picker opens is activated only once the window manager
// has mapped it, which may come after a paste has asked for the dictation's window.
class OwnWindowTakesTheFocus : public Workspace
{
public:
    explicit OwnWindowTakesTheFocus(quint64 ownWindow) : m_ownWindow(ownWindow) {}

    bool isAvailable() const override { return m_x11.isAvailable(); }
    QString unavailableReason() const override { return m_x11.unavailableReason(); }
    std::optional<Application> frontmostApplication() const override { return m_x11.frontmostApplication(); }
    bool activate(const Application& app) override
    {
        const bool asked = m_x11.activate(app);
        if (!std::exchange(m_tookTheFocus, true)) {
            x11ActivateWindow(m_ownWindow);
        }
        return asked;
    }
    bool hasKeyboardFocus(const Application& app) const override { return m_x11.hasKeyboardFocus(app); }
    void openUrl(const QUrl& url, std::function<void(bool opened)> completion) override
    {
        m_x11.openUrl(url, std::move(completion));
    }
    bool hasCompositor() const override { return m_x11.hasCompositor(); }
    qint64 ownPid() const override { return m_x11.ownPid(); }

private:
    X11Workspace m_x11;
    quint64 m_ownWindow = 0;
    bool m_tookTheFocus = false;
};

// Which window a dictation's words land in, on a real X server with real windows of other processes: the real
// clipboard, activation, focus check and paste keystroke, timed by the real scheduler.
class WhichWindowX11Test : public X11DeliveryTest
{
protected:
    void TearDown() override
    {
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            // Keys a failed row left held would reach every later test: up on the keyboard, on the XTEST device
            // (which keeps a key the program pressed again for the user) and so on the server.
            for (const char* key : {"Shift_L", "Alt_L", "Control_L"}) {
                x11HandKey(key, false);
                x11Key(key, false);
            }
        }
        X11DeliveryTest::TearDown();
    }

    // The user brings `window` to the front and the window manager gives it the keyboard focus. A window just shown
    // is made active by the window manager as it maps it: asking for another before that would be overtaken.
    bool userGoesTo(quint64 window)
    {
        const auto there = [&] {
            const auto front = workspace.frontmostApplication();
            return front && front->windowId == window && x11InputFocus() == window;
        };
        // Asking for the window that is already active makes the window manager pass the focus through none while
        // the test reads it; a user who is already there does not ask either.
        if (!there()) {
            x11ActivateWindow(window);
        }
        // The window manager may still be serving an earlier request: the user is there once it stays so.
        int steady = 0;
        return X11TargetWindow::waitFor([&] {
            steady = there() ? steady + 1 : 0;
            return steady >= 5;
        });
    }
    // The window the user is in now becomes the dictation's destination, as at a dictation's start.
    std::optional<Workspace::Application> dictationStartsHere()
    {
        controller().setLastFocusedWindow();
        return controller().lastFocusedApplication();
    }
    // A keystroke typed by the user after the deliveries lands after every paste they sent (one input queue), in
    // the window the user is in.
    static void userTypesMarker() { ASSERT_TRUE(Platform::current().keySynth().typeText(QStringLiteral("|"))); }
};

TEST_F(WhichWindowX11Test, AnotherWindowOfTheSameProgramIsNotTheTarget)
{
    X11TargetWindow program(QStringLiteral("Terminal One"), QStringLiteral("Terminal Two"));
    ASSERT_TRUE(program.waitReady());
    ASSERT_TRUE(userGoesTo(program.secondWindowId()));
    ASSERT_TRUE(userGoesTo(program.windowId()));
    const auto destination = dictationStartsHere();
    ASSERT_TRUE(destination.has_value());
    ASSERT_EQ(destination->windowId, program.windowId());
    ASSERT_TRUE(userGoesTo(program.secondWindowId()));
    EXPECT_FALSE(workspace.hasKeyboardFocus(*destination));

    // The words of the dictation into the first window arrive while the window manager takes its time.
    Platform::current().setWorkspace(std::make_unique<SlowWindowManager>());
    controller().pasteFinalInto(destination, QStringLiteral("ls -la"));
    ASSERT_TRUE(waitUntilDelivered());
    EXPECT_TRUE(program.waitForText(QStringLiteral("ls -la "))) << program.text().toStdString();
    // The focus went back to the second window, where the user was: what the user types lands there, after
    // whatever the delivery sent.
    ASSERT_TRUE(waitFrontmost(program.pid()));
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return x11InputFocus() == program.secondWindowId(); }));
    userTypesMarker();
    EXPECT_TRUE(X11TargetWindow::waitFor([&] { return program.secondText() == QStringLiteral("|"); }))
        << program.secondText().toStdString();
    EXPECT_EQ(program.text(), QStringLiteral("ls -la "));
    EXPECT_TRUE(m_dialogs->alerts.isEmpty());
}

TEST_F(WhichWindowX11Test, WhenTheWindowHasGoneTheWindowOfItsProgramThatWasActivatedTakesTheWords)
{
    X11TargetWindow program(QStringLiteral("Browser One"), QStringLiteral("Browser Two"));
    ASSERT_TRUE(program.waitReady());
    // The second window is shown last: the window manager makes it the active one.
    ASSERT_TRUE(userGoesTo(program.secondWindowId()));
    const auto destination = dictationStartsHere();
    ASSERT_TRUE(destination.has_value());
    auto elsewhere = startTarget(QStringLiteral("Elsewhere"));
    x11SendDeleteWindow(program.secondWindowId());
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return !x11IsViewable(program.secondWindowId()); }));
    // Until the window that stands in for it has been activated, the focus is elsewhere.
    EXPECT_FALSE(workspace.hasKeyboardFocus(*destination));

    controller().pasteFinalInto(destination, QStringLiteral("search terms"));
    ASSERT_TRUE(waitUntilDelivered());
    EXPECT_TRUE(program.waitForText(QStringLiteral("search terms "))) << program.text().toStdString();
    ASSERT_TRUE(waitFrontmost(elsewhere->pid()));
    userTypesMarker();
    EXPECT_TRUE(elsewhere->waitForText(QStringLiteral("|"))) << elsewhere->text().toStdString();
    EXPECT_TRUE(m_dialogs->alerts.isEmpty());
}

TEST_F(WhichWindowX11Test, TypingIntoAWindowTheUserLeftIsNotTheUsersMove)
{
    auto started = startTarget(QStringLiteral("Started Here"));
    const auto destination = dictationStartsHere();
    ASSERT_TRUE(destination.has_value());
    auto wentTo = startTarget(QStringLiteral("Went Here"));

    // A Direct Text piece of the dictation started in the first window, typed after the user went on.
    controller().pastePieceInto(destination, QStringLiteral("First words"));
    // While our activation has the first window up, the next dictation starts: its destination is where the user is.
    ASSERT_TRUE(X11TargetWindow::waitFor([&] {
        const auto front = workspace.frontmostApplication();
        return (front && front->pid == started->pid()) || !controller().isDelivering();
    }));
    const auto next = dictationStartsHere();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->pid, wentTo->pid());

    ASSERT_TRUE(waitUntilDelivered());
    EXPECT_TRUE(started->waitForText(QStringLiteral("First words"))) << started->text().toStdString();
    // The focus is back where the user was, and stays the user's.
    ASSERT_TRUE(waitFrontmost(wentTo->pid()));
    userTypesMarker();
    EXPECT_TRUE(wentTo->waitForText(QStringLiteral("|"))) << wentTo->text().toStdString();
    EXPECT_EQ(dictationStartsHere()->pid, wentTo->pid());
    EXPECT_TRUE(m_dialogs->alerts.isEmpty());
}

// The user leaves for another window while a dictation's pieces are still being typed, the move racing the next
// piece's activation: every piece still lands in the window the dictation started in, in order, and the window the
// user went to stays the user's, for what they type and for the next dictation.
TEST_F(WhichWindowX11Test, LeavingBetweenPiecesKeepsThePiecesTogetherAndTheUsersWindow)
{
    auto wentTo = startTarget(QStringLiteral("Goes There"));
    auto started = startTarget(QStringLiteral("Starts Here"));
    const auto destination = dictationStartsHere();
    ASSERT_TRUE(destination.has_value());
    ASSERT_EQ(destination->pid, started->pid());

    controller().pastePieceInto(destination, QStringLiteral("One "));
    ASSERT_TRUE(started->waitForText(QStringLiteral("One "))) << started->text().toStdString();
    controller().pastePieceInto(destination, QStringLiteral("two "));
    x11ActivateWindow(wentTo->windowId());
    controller().pastePieceInto(destination, QStringLiteral("three."));

    ASSERT_TRUE(waitUntilDelivered());
    EXPECT_TRUE(started->waitForText(QStringLiteral("One two three."))) << started->text().toStdString();
    ASSERT_TRUE(waitFrontmost(wentTo->pid()));
    EXPECT_EQ(dictationStartsHere()->pid, wentTo->pid());
    userTypesMarker();
    EXPECT_TRUE(wentTo->waitForText(QStringLiteral("|"))) << wentTo->text().toStdString();
    EXPECT_EQ(started->text(), QStringLiteral("One two three."));
    EXPECT_TRUE(m_dialogs->alerts.isEmpty());
}

// The user holds a modifier as the paste goes out (Shift pressed for the next capital, or still held from a Shift+F2
// record key): the target still gets Ctrl+V, and the modifier is down again afterwards, as the user holds it.
TEST_F(WhichWindowX11Test, AHeldModifierDoesNotChangeThePasteChord)
{
    struct Case
    {
        std::initializer_list<const char*> held;
    };
    const Case cases[] = {{{"Shift_L"}}, {{"Alt_L"}}, {{"Shift_L", "Alt_L"}}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(round);
        auto target = startTarget(QStringLiteral("Held %1").arg(++round));
        const auto destination = dictationStartsHere();
        ASSERT_TRUE(destination.has_value());
        for (const char* key : c.held) {
            x11Key(key, true);
        }
        controller().pasteFinalInto(destination, QStringLiteral("Capital"));
        ASSERT_TRUE(waitUntilDelivered());
        const bool pasted = target->waitForText(QStringLiteral("Capital "));
        for (const char* key : c.held) {
            EXPECT_TRUE(x11KeyIsDown(key)) << key;
            x11Key(key, false);
        }
        EXPECT_TRUE(pasted) << target->text().toStdString();
        EXPECT_TRUE(m_dialogs->alerts.isEmpty());
    }
}

// The user holds modifiers on the keyboard itself as a paste goes out, and lets go of some while the chord is on its
// way: what the user still holds is down again afterwards, what they let go of stays up, and once they have let go of
// everything, the next paste and the next key come out as typed (no key left down, none of ours left held).
TEST_F(WhichWindowX11Test, AfterAPasteTheKeyboardIsAsTheUserHoldsIt)
{
    struct Row
    {
        const char* name;
        std::initializer_list<const char*> held;
        std::initializer_list<const char*> letGoDuringChord;
    };
    const Row rows[] = {
        {"Shift let go during the chord", {"Shift_L"}, {"Shift_L"}},
        {"Shift held on", {"Shift_L"}, {}},
        {"Shift let go, Alt held on", {"Shift_L", "Alt_L"}, {"Shift_L"}},
        {"Ctrl held on, let go later", {"Control_L"}, {}},
    };
    auto keys = std::make_unique<X11KeySynth>();
    X11KeySynth* synth = keys.get();
    FakePlatform::current().setKeySynth(std::move(keys));
    int round = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto target = startTarget(QStringLiteral("Hand %1").arg(++round));
        const auto destination = dictationStartsHere();
        ASSERT_TRUE(destination.has_value());
        for (const char* key : row.held) {
            ASSERT_TRUE(x11HandKey(key, true)) << "the server has no keyboard of its own";
        }
        synth->setAfterChordForTesting([&row] {
            for (const char* key : row.letGoDuringChord) {
                x11HandKey(key, false);
            }
        });
        controller().pasteFinalInto(destination, QStringLiteral("one"));
        ASSERT_TRUE(waitUntilDelivered());
        synth->setAfterChordForTesting({});
        EXPECT_TRUE(target->waitForText(QStringLiteral("one "))) << target->text().toStdString();
        const auto letGo = [&row](const char* key) {
            return std::find(row.letGoDuringChord.begin(), row.letGoDuringChord.end(), key) !=
                   row.letGoDuringChord.end();
        };
        for (const char* key : row.held) {
            EXPECT_EQ(x11KeyIsDown(key), !letGo(key)) << key;
        }

        for (const char* key : row.held) {
            x11HandKey(key, false);
            EXPECT_FALSE(x11KeyIsDown(key)) << key;
        }
        controller().pasteFinalInto(destination, QStringLiteral("two"));
        ASSERT_TRUE(waitUntilDelivered());
        ASSERT_TRUE(Platform::current().keySynth().typeText(QStringLiteral("m")));
        EXPECT_TRUE(target->waitForText(QStringLiteral("one two m"))) << target->text().toStdString();
        EXPECT_TRUE(m_dialogs->alerts.isEmpty());
    }
}

// A Direct Text piece goes out while a window of ours takes the focus just after the paste asked for the dictation's
// window (a template chosen in the shortcut picker mid-dictation opens the scratch pad): the piece still lands in
// the dictation's window, in order, and nobody is told of a failure.
TEST_F(WhichWindowX11Test, AWindowOfOursTakingTheFocusDoesNotCostAPiece)
{
    auto target = startTarget(QStringLiteral("Dictating Here"));
    const auto destination = dictationStartsHere();
    ASSERT_TRUE(destination.has_value());
    controller().pastePieceInto(destination, QStringLiteral("Elder "));
    ASSERT_TRUE(target->waitForText(QStringLiteral("Elder "))) << target->text().toStdString();
    ASSERT_TRUE(waitUntilDelivered());

    QWidget ours;
    ours.setWindowTitle(QStringLiteral("Scratch Pad"));
    ours.resize(300, 200);
    ours.show();
    ASSERT_TRUE(userGoesTo(ours.winId()));
    ASSERT_TRUE(userGoesTo(target->windowId()));
    Platform::current().setWorkspace(std::make_unique<OwnWindowTakesTheFocus>(ours.winId()));
    controller().pastePieceInto(destination, QStringLiteral("Fig "));
    controller().pastePieceInto(destination, QStringLiteral("Grape"));
    ASSERT_TRUE(waitUntilDelivered());
    EXPECT_TRUE(target->waitForText(QStringLiteral("Elder Fig Grape"))) << target->text().toStdString();
    EXPECT_TRUE(m_dialogs->alerts.isEmpty());
}

} // namespace
