#include <QImage>
#include <gtest/gtest.h>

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

} // namespace
