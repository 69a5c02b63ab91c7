#include "dictation/LevelMeterView.h"

#include <QPainter>
#include <array>

namespace {
struct ColorThreshold
{
    QColor color;
    double maxValue = 0;
};

const std::array<ColorThreshold, 3>& thresholds()
{
    static const std::array<ColorThreshold, 3> table{{
        {QColor::fromRgbF(0, 1, 0, 1), 0.7},
        {QColor::fromRgbF(1, 1, 0, 1), 0.8},
        {QColor::fromRgbF(1, 0, 0, 1), 1.0},
    }};
    return table;
}
} // namespace

LevelMeterView::LevelMeterView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QColor LevelMeterView::ledBackgroundColor()
{
    return QColor::fromRgbF(205.0f / 255.0f, 205.0f / 255.0f, 205.0f / 255.0f, 1.0f);
}

QColor LevelMeterView::segmentColor(int index, double level)
{
    const double lower = static_cast<double>(index) / ledCount;
    const double upper = static_cast<double>(index + 1) / ledCount;
    QColor color = thresholds()[0].color;
    for (std::size_t k = 1; k < thresholds().size(); ++k) {
        if (thresholds()[k - 1].maxValue <= upper) {
            color = thresholds()[k].color;
        }
    }
    const double fraction = (level - lower) / (upper - lower);
    if (!(fraction > 0)) {
        return ledBackgroundColor();
    }
    if (fraction >= 1) {
        return color;
    }
    color.setAlphaF(static_cast<float>(fraction));
    return color;
}

QList<QColor> LevelMeterView::segmentColors() const
{
    QList<QColor> colors;
    for (int i = 0; i < ledCount; ++i) {
        colors.append(segmentColor(i, m_level));
    }
    return colors;
}

void LevelMeterView::setLevelProvider(const AudioLevels& levels)
{
    m_levelProvider = levels;
    updateMeter();
}

void LevelMeterView::updateMeter()
{
    if (!m_levelProvider) {
        return;
    }
    m_level = static_cast<double>(m_levelProvider->level);
    update();
}

void LevelMeterView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QList<QColor> colors = segmentColors();
    const double width = static_cast<double>(this->width()) / ledCount;
    for (int i = 0; i < ledCount; ++i) {
        const QRectF segment(i * width, 0, width, height());
        // A partly lit segment is its colour with less alpha over whatever lies behind the bar.
        painter.fillRect(segment, colors[i]);
    }
}
