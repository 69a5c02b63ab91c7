/*
 * Tests the preview popover shown during dictation and its direct-text variant. Both follow text
 * and close notifications posted on the shared notification centre. The tests check the text
 * shown, scrolling, font, placement on the screen and the shortened tail in the direct-text field.
 * Each test installs a fresh fake platform and fresh defaults. Closed popovers delete themselves
 * later, so tests flush deferred deletes before checking their QPointers.
 */
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "LogCapture.h"
#include "core/Defaults.h"
#include "core/NotificationCenter.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "dictation/DirectTextPreviewWindowController.h"
#include "dictation/PreviewPopover.h"
#include "dictation/PreviewWindowController.h"

namespace {

void postText(const QString& text)
{
    NotificationCenter::shared().post(PreviewNotifications::updatePreviewDictation,
                                      {{PreviewNotifications::textKey, text}});
}

void postClose()
{
    NotificationCenter::shared().post(PreviewNotifications::closePreviewWindow);
}

// Lets the popovers that closed delete themselves.
void runDeferredDeletes()
{
    // Without a running event loop, objects scheduled with deleteLater stay pending. Sending the
    // DeferredDelete events deletes them at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class PreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakePlatform::installFresh();
        UserDefaults::resetForTests();
        // The anchor is visible at a fixed place, so showRelativeTo has a shown widget to sit
        // beside.
        anchor.resize(200, 80);
        anchor.move(400, 400);
        anchor.show();
    }
    void TearDown() override
    {
        // A preview still alive at the end of a test has its popover deleted here. One that closed
        // itself is already null through the QPointer.
        if (preview) {
            delete preview->popover();
        }
        runDeferredDeletes();
    }

    PreviewWindowController* showPreview()
    {
        preview = PreviewWindowController::instantiateFromStoryboard();
        preview->showRelativeTo(&anchor, Qt::TopEdge);
        return preview;
    }

    QWidget anchor;
    // QPointer becomes null when the controller is deleted, which is how tests observe that it
    // deleted itself.
    QPointer<PreviewWindowController> preview;
};

TEST_F(PreviewTest, ShowsEachTextWholeAndClosesOnRequest)
{
    showPreview();
    ASSERT_TRUE(preview->popover()->isVisible());
    postText(QStringLiteral("first words ..."));
    postText(QStringLiteral("first words and more ..."));
    EXPECT_EQ(preview->previewText()->toPlainText(), QStringLiteral("first words and more ..."));

    postClose();
    EXPECT_TRUE(preview->previewText()->toPlainText().isEmpty());
    EXPECT_FALSE(preview->popover()->isVisible());
    runDeferredDeletes();
    EXPECT_TRUE(preview.isNull());
    // Deaf from then on: nothing follows the notifications any more.
    EXPECT_EQ(NotificationCenter::shared().observerCount(PreviewNotifications::updatePreviewDictation), 0);
    EXPECT_EQ(NotificationCenter::shared().observerCount(PreviewNotifications::closePreviewWindow), 0);
    // The post must reach nothing, since the controller is gone. The test passes only if this does
    // not touch the deleted object.
    postText(QStringLiteral("late"));
}

TEST_F(PreviewTest, OnlyTheOpenPreviewFollows)
{
    showPreview();
    postClose();
    runDeferredDeletes();
    // This second preview follows the text alone: the observer count of 1 shows the first one left
    // no subscription behind.
    showPreview();
    postText(QStringLiteral("second dictation"));
    EXPECT_EQ(preview->previewText()->toPlainText(), QStringLiteral("second dictation"));
    EXPECT_EQ(NotificationCenter::shared().observerCount(PreviewNotifications::updatePreviewDictation), 1);
}

TEST_F(PreviewTest, AnUpdateWithoutTextLeavesThePreviewAsItIs)
{
    showPreview();
    postText(QStringLiteral("kept"));
    // An update without the text key, and one whose value is the number 42 instead of a string,
    // both leave the shown text as it was.
    NotificationCenter::shared().post(PreviewNotifications::updatePreviewDictation);
    NotificationCenter::shared().post(PreviewNotifications::updatePreviewDictation,
                                      {{PreviewNotifications::textKey, 42}});
    EXPECT_EQ(preview->previewText()->toPlainText(), QStringLiteral("kept"));
}

// Partial results often repeat the text shown: it is laid out and painted again only when it changed.
TEST_F(PreviewTest, TheSameTextAgainChangesNothing)
{
    showPreview();
    postText(QStringLiteral("the patient ..."));
    // The spy is attached only after the first text, so it sees just the repeats and the change.
    QSignalSpy changes(preview->previewText()->document(), &QTextDocument::contentsChanged);
    postText(QStringLiteral("the patient ..."));
    postText(QStringLiteral("the patient ..."));
    EXPECT_EQ(changes.count(), 0);
    postText(QStringLiteral("the patient reports ..."));
    EXPECT_GT(changes.count(), 0);
    EXPECT_EQ(preview->previewText()->toPlainText(), QStringLiteral("the patient reports ..."));
}

TEST_F(PreviewTest, TheEndOfALongTextIsInView)
{
    showPreview();
    QString text;
    // Sixty lines are more than the popover shows, so the scroll bar gets a range above 0.
    for (int i = 0; i < 60; ++i) {
        text += QStringLiteral("line %1\n").arg(i);
    }
    postText(text);
    QScrollBar* bar = preview->previewText()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(PreviewTest, FontSizeComesFromTheScratchPadSetting)
{
    Defaults::set(SettingsKeys::scratchPadFontSize, 21.0);
    showPreview();
    EXPECT_EQ(preview->previewText()->font().pointSizeF(), 21.0);
    // Besides the font size, the document margin is expected to be 8.
    EXPECT_EQ(preview->previewText()->document()->documentMargin(), 8.0);
}

TEST(PreviewPopover, PlacementBesideTheAnchorAndOnScreen)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize size(300, 100);
    struct Case
    {
        const char* name;
        QRect anchor;
        Qt::Edge edge;
        QRect expected;
    };
    // For example, for "above, centred": x = 400 + 200/2 − 300/2 = 350 and y = 400 − gap − 100.
    // For "flipped below", an anchor at y 20 leaves no room for 100 plus the gap above, so y = 20
    // + 80 + gap. For "kept on screen", the centred x would be 50 − 150 = −100, which is moved to
    // 0.
    const int gap = PreviewPopover::gap;
    const Case cases[] = {
        {"above, centred", QRect(400, 400, 200, 80), Qt::TopEdge, QRect(QPoint(350, 400 - gap - 100), size)},
        {"below", QRect(400, 400, 200, 80), Qt::BottomEdge, QRect(QPoint(350, 480 + gap), size)},
        // No room above the anchor at the top of the screen: below it instead.
        {"flipped below", QRect(400, 20, 200, 80), Qt::TopEdge, QRect(QPoint(350, 100 + gap), size)},
        // At the left edge of the screen it slides right to stay whole.
        {"kept on screen", QRect(0, 400, 100, 80), Qt::TopEdge, QRect(QPoint(0, 400 - gap - 100), size)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PreviewPopover::placement(c.anchor, size, c.edge, screen), c.expected);
    }
}

class DirectTextPreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakePlatform::installFresh();
        UserDefaults::resetForTests();
    }
};

TEST_F(DirectTextPreviewTest, MaximumLengthByFontSize)
{
    // Font sizes are paired with the expected maximum lengths as the controller returns them.
    // After the defaults are reset, the length falls back to 45.
    const std::pair<double, int> cases[] = {{16, 45}, {10, 50}, {6, 50},  {10.5, 45}, {5, 45},
                                            {23, 45}, {17, 40}, {22, 40}, {11, 45},   {16.5, 45}};
    for (const auto& [size, length] : cases) {
        Defaults::set(SettingsKeys::scratchPadFontSize, size);
        EXPECT_EQ(DirectTextPreviewWindowController::maximumPreviewLength(), length) << size;
    }
    UserDefaults::resetForTests();
    EXPECT_EQ(DirectTextPreviewWindowController::maximumPreviewLength(), 45);
}

TEST_F(DirectTextPreviewTest, TailIsCutAtWords)
{
    const QString word43(43, QLatin1Char('w'));
    struct Case
    {
        const char* name;
        QString text;
        QString tail;
    };
    // A tail that was cut ends with one space after its last word. Text made only of blanks gives
    // an empty tail.
    const Case cases[] = {
        // Font size 16: L = 45, whole below 42 characters.
        {"41 characters whole", QString(20, QLatin1Char('a')) + QLatin1Char(' ') + QString(20, QLatin1Char('b')),
         QString(20, QLatin1Char('a')) + QLatin1Char(' ') + QString(20, QLatin1Char('b'))},
        {"42 characters cut into words",
         QString(20, QLatin1Char('a')) + QLatin1Char(' ') + QString(21, QLatin1Char('b')),
         QString(20, QLatin1Char('a')) + QLatin1Char(' ') + QString(21, QLatin1Char('b')) + QLatin1Char(' ')},
        {"one long word", word43, word43 + QLatin1Char(' ')},
        {"only blanks", QString(50, QLatin1Char(' ')), QString()},
        {"last words of a long partial",
         QStringLiteral("the patient was seen today in clinic for a follow up of the left knee ..."),
         QStringLiteral("in clinic for a follow up of the left knee ... ")},
        // A word is never cut: the tail grows by whole words until it reaches the length.
        {"runs over by one word", QStringLiteral("alpha ") + QString(42, QLatin1Char('x')) + QStringLiteral(" end"),
         QString(42, QLatin1Char('x')) + QStringLiteral(" end ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DirectTextPreviewWindowController::previewTail(c.text), c.tail);
    }
}

// Standard output ends up in the session's journal: dictated words go to the private log only, at debug level.
TEST_F(DirectTextPreviewTest, DictatedTextReachesTheLogAndNeverStandardOutput)
{
    // Captures messages down to debug level, so the debug lines checked below are kept.
    LogCapture capture(LogLevel::Debug);
    auto* controller = new DirectTextPreviewWindowController();
    QWidget anchor;
    anchor.show();
    controller->showRelativeTo(&anchor, Qt::TopEdge);

    const QString words =
        QStringLiteral("Mrs Harrowgate reports chest pain radiating to the left arm since Tuesday ...");
    ::testing::internal::CaptureStdout();
    postText(words);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("Harrowgate"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Tuesday"), std::string::npos) << printed;

    const QStringList debug = capture.messagesAt(QStringLiteral("Debug"));
    // The log lines must match exactly, with the incoming text in full.
    EXPECT_TRUE(debug.contains(QStringLiteral("Incoming Text is: ") + words)) << debug.join('\n').toStdString();
    EXPECT_TRUE(debug.contains(QStringLiteral("Current string is: ... "))) << debug.join('\n').toStdString();
    postClose();
    runDeferredDeletes();
}

TEST_F(DirectTextPreviewTest, FieldShowsTheTailAndKeepsItsTextForAnEmptyOne)
{
    auto* controller = new DirectTextPreviewWindowController();
    QPointer<PreviewPopover> popover = controller->popover();
    QWidget anchor;
    anchor.show();
    controller->showRelativeTo(&anchor, Qt::TopEdge);
    QLabel* field = controller->directTextPreviewTextOutlet();

    postText(QStringLiteral("short text ..."));
    EXPECT_EQ(field->text(), QStringLiteral("short text ..."));
    // Text of blanks only has an empty tail, and the field keeps the text it showed before.
    postText(QString(60, QLatin1Char(' ')));
    EXPECT_EQ(field->text(), QStringLiteral("short text ..."));

    postClose();
    // Closing clears the field before the popover deletes itself.
    EXPECT_TRUE(field->text().isEmpty());
    runDeferredDeletes();
    EXPECT_TRUE(popover.isNull());
}

} // namespace
