#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "FakeScheduler.h"
#include "dictation/LevelMeterView.h"

namespace {

const QColor kGreen = QColor::fromRgbF(0, 1, 0, 1);
const QColor kYellow = QColor::fromRgbF(1, 1, 0, 1);
const QColor kRed = QColor::fromRgbF(1, 0, 0, 1);

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

void expectColors(const QList<QColor>& actual, const QList<QColor>& expected, double level)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].rgb(), expected[i].rgb()) << "segment " << i + 1 << " at level " << level;
        EXPECT_NEAR(actual[i].alphaF(), expected[i].alphaF(), 0.01) << "segment " << i + 1 << " at level " << level;
    }
}

TEST(LevelMeterViewTest, SegmentsLightByLevel)
{
    const QColor off = LevelMeterView::ledBackgroundColor();
    const QList<QColor> full{kGreen, kGreen, kGreen, kGreen, kGreen, kGreen, kGreen, kGreen, kYellow, kRed, kRed, kRed};
    const struct
    {
        double level;
        QList<QColor> colors;
    } cases[] = {
        {0.0, QList<QColor>(12, off)},
        {-0.3, QList<QColor>(12, off)},
        {0.5, {kGreen, kGreen, kGreen, kGreen, kGreen, kGreen, off, off, off, off, off, off}},
        {0.54, {kGreen, kGreen, kGreen, kGreen, kGreen, kGreen, withAlpha(kGreen, 0.48), off, off, off, off, off}},
        {1.0, full},
        {1.7, full},
    };
    for (const auto& c : cases) {
        LevelMeterView view;
        view.setLevelProvider(AudioLevels{static_cast<float>(c.level), 0.0f});
        expectColors(view.segmentColors(), c.colors, c.level);
    }
}

TEST(LevelMeterViewTest, WithoutLevelsTheBarStaysUnlitAndTicksChangeNothing)
{
    LevelMeterView view;
    EXPECT_FALSE(view.levelProvider());
    view.updateMeter();
    EXPECT_EQ(view.level(), 0.0);
    expectColors(view.segmentColors(), QList<QColor>(12, LevelMeterView::ledBackgroundColor()), 0);
}

TEST(LevelMeterViewTest, PaintsTheSegmentsItReports)
{
    LevelMeterView view;
    view.resize(120, 10);
    view.setLevelProvider(AudioLevels{1.0f, 1.0f});
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    view.render(&image);
    EXPECT_EQ(QColor(image.pixel(5, 5)), kGreen);
    EXPECT_EQ(QColor(image.pixel(85, 5)), kYellow);
    EXPECT_EQ(QColor(image.pixel(115, 5)), kRed);

    view.setLevelProvider(AudioLevels{});
    image.fill(Qt::white);
    view.render(&image);
    EXPECT_EQ(QColor(image.pixel(5, 5)).rgb(), LevelMeterView::ledBackgroundColor().rgb());
}

// Collects what a widget repaints.
class PaintLog : public QObject
{
public:
    explicit PaintLog(QWidget* widget) { widget->installEventFilter(this); }
    QList<QRect> rects;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            rects.append(static_cast<QPaintEvent*>(event)->rect());
        }
        return false;
    }
};

// The meter is fed fifty times a second while recording: a level that looks the same costs no drawing, and a change
// repaints only the segments that look different.
TEST(LevelMeterViewTest, RepaintsOnlyTheSegmentsWhoseLookChanges)
{
    FakeScheduler& clock = FakePlatform::installFresh().fakeScheduler();
    LevelMeterView view;
    view.resize(120, 10);
    view.show();
    view.setLevelProvider(AudioLevels{0.5f, 0.5f});
    QApplication::processEvents();
    PaintLog log(&view);

    const struct
    {
        float level;
        QRegion repainted;
    } steps[] = {
        // The same level again, and silence held for a while.
        {0.5f, QRegion()},
        {0.5f, QRegion()},
        // Segment 7 starts to light.
        {0.54f, QRegion(60, 0, 10, 10)},
        {0.54f, QRegion()},
        // Back to 0.5: segment 7 goes out; then all goes out.
        {0.5f, QRegion(60, 0, 10, 10)},
        {0.0f, QRegion(0, 0, 60, 10)},
        {0.0f, QRegion()},
        {0.0f, QRegion()},
    };
    for (const auto& step : steps) {
        log.rects.clear();
        clock.advance(LevelMeterView::minRepaintInterval);
        view.setLevelProvider(AudioLevels{step.level, step.level});
        QApplication::processEvents();
        QRegion painted;
        for (const QRect& rect : log.rects) {
            painted += rect;
        }
        EXPECT_EQ(painted, step.repainted) << "level " << step.level;
    }
}

// Fed fifty times a second with a level that keeps changing, the bar repaints at most 25 times a second, and the
// newest level is on screen within that time also when no other level follows it (the zero at the end of a
// recording).
TEST(LevelMeterViewTest, RepaintsAtMostTwentyFiveTimesASecondAndShowsTheNewestLevel)
{
    FakeScheduler& clock = FakePlatform::installFresh().fakeScheduler();
    LevelMeterView view;
    view.resize(120, 10);
    view.show();
    QApplication::processEvents();
    PaintLog log(&view);
    for (int tick = 0; tick < 50; ++tick) {
        view.setLevelProvider(AudioLevels{tick % 2 ? 0.3f : 0.6f, 0.0f});
        clock.advance(0.02);
        QApplication::processEvents();
    }
    EXPECT_GE(log.rects.size(), 20);
    EXPECT_LE(log.rects.size(), 26);

    // The recording stops right after a repaint: the dark bar comes once its time is up.
    clock.advance(0.1);
    view.setLevelProvider(AudioLevels{0.9f, 0.0f});
    QApplication::processEvents();
    log.rects.clear();
    view.setLevelProvider(AudioLevels{});
    QApplication::processEvents();
    EXPECT_TRUE(log.rects.isEmpty());
    clock.advance(LevelMeterView::minRepaintInterval);
    QApplication::processEvents();
    QRegion painted;
    for (const QRect& rect : log.rects) {
        painted += rect;
    }
    EXPECT_EQ(painted, QRegion(0, 0, 110, 10));
    EXPECT_EQ(view.level(), 0.0);
}

} // namespace
