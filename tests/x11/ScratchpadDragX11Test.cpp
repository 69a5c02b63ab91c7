#include <QCoreApplication>
#include <QDrag>
#include <QPointer>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include "DictationResults.h"
#include "FakeDialogs.h"
#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "X11Input.h"
#include "X11TargetWindow.h"
#include "X11TestSupport.h"
#include "dictation/Dictation.h"
#include "dictation/ScratchPadController.h"
#include "dictation/TransferTextController.h"

namespace {

// The scratch pad on a real X server, while a dictation comes into it: the user drags text with the mouse, and the
// text view moves it as it does for any drop of its own selection.
class ScratchpadDragX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server (run under Xvfb with a window manager)";
        }
        m_platform = &startAfresh();
    }

    void TearDown() override
    {
        if (IsSkipped()) {
            return;
        }
        if (m_pad) {
            m_platform->fakeDialogs().confirmAnswers = {true};
            m_pad->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TransferTextController::shared().resetForTesting();
        FakePlatform::installFresh();
    }

    // A result of the running dictation, applied in the turn after it came.
    void deliver(const QString& text, bool done)
    {
        m_pad->processText(textResult(text, done));
        m_platform->fakeScheduler().runDue();
    }

    QPoint globalAt(int position, const QPoint& offset = {}) const
    {
        QTextEdit* view = m_pad->textView();
        QTextCursor place(view->document());
        place.setPosition(position);
        return view->viewport()->mapToGlobal(view->cursorRect(place).center() + offset);
    }

    FakePlatform* m_platform = nullptr;
    QPointer<ScratchPadController> m_pad;
};

TEST_F(ScratchpadDragX11Test, TextDraggedPastTheDictatedWordsStaysWhereItIsDropped)
{
    m_pad = ScratchPadController::openWindow(QStringLiteral("Note: "), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_pad));
    QTextEdit* view = m_pad->textView();
    QTextCursor caret = view->textCursor();
    caret.movePosition(QTextCursor::End);
    view->setTextCursor(caret);
    m_pad->setIsDictationStarted(true);
    deliver(QStringLiteral("pain"), false);
    ASSERT_EQ(m_pad->content(), QStringLiteral("Note: pain "));

    // The user selects "Note:", takes it with the mouse and lets it go after the dictated words.
    QTextCursor selection = view->textCursor();
    selection.setPosition(0);
    selection.setPosition(5, QTextCursor::KeepAnchor);
    view->setTextCursor(selection);
    const QPoint grab = globalAt(2);
    const QPoint drop = globalAt(11, QPoint(12, 0));
    x11MovePointer(grab);
    x11Button(1, true);
    x11Sync();
    // Once the drag has begun the text view runs it in a loop of its own until the button is let go; the rest of
    // the gesture goes in from there. (A drag that never begins still gets its button back, after a while.)
    bool dragging = false;
    bool released = false;
    int ticks = 0;
    QTimer hand;
    QObject::connect(&hand, &QTimer::timeout, [&] {
        dragging = dragging || view->viewport()->findChild<QDrag*>();
        if (released || (!dragging && ++ticks < 500)) {
            return;
        }
        x11MovePointer(drop - QPoint(20, 0));
        x11MovePointer(drop);
        x11Button(1, false);
        released = true;
    });
    hand.start(10);
    x11MovePointer(grab + QPoint(30, 0));
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return released; }));
    hand.stop();
    ASSERT_TRUE(dragging);
    EXPECT_TRUE(X11TargetWindow::waitFor([&] { return m_pad->content() == QStringLiteral(" pain Note:"); }))
        << m_pad->content().toStdString();
    // The drag is over once the text view has let go of it; one left behind confuses the window manager's own drags
    // in the tests after this one.
    ASSERT_TRUE(X11TargetWindow::waitFor([&] { return !view->viewport()->findChild<QDrag*>(); }));

    deliver(QStringLiteral("pain in"), false);
    EXPECT_EQ(m_pad->content().toStdString(), " pain in Note:");
    m_pad->setIsDictationStarted(false);
    deliver(QStringLiteral("Pain in."), true);
    EXPECT_EQ(m_pad->content().toStdString(), " Pain in. Note:");
    // The caret stays after the dropped text.
    EXPECT_EQ(view->textCursor().position(), 15);
    EXPECT_FALSE(view->textCursor().hasSelection());
}

} // namespace
