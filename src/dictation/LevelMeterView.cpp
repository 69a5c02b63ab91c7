/*
 * Draws the microphone level as a row of equal-width segments and keeps repaints small and
 * infrequent. The segment colour tables are built once, on first use. Each tick, updateMeter
 * stores the newest level and then either repaints at once or schedules one repaint when the last
 * was too recent. repaintChangedSegments compares each segment's colour with m_shown and
 * invalidates only the segments that differ. paintEvent then fills the exposed segments from the
 * current m_level.
 */
#include "dictation/LevelMeterView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <array>

#include "platform/Platform.h"

namespace {
struct ColorThreshold
{
    QColor color;
    double maxValue = 0;
};

const std::array<ColorThreshold, 3>& thresholds()
{
    // Each colour covers levels up to its maxValue: green to 0.7, yellow to 0.8, red to 1.0.
    static const std::array<ColorThreshold, 3> table{{
        {QColor::fromRgbF(0, 1, 0, 1), 0.7},
        {QColor::fromRgbF(1, 1, 0, 1), 0.8},
        {QColor::fromRgbF(1, 0, 0, 1), 1.0},
    }};
    return table;
}

// The colour of each segment when fully lit: the last threshold whose predecessor ends at or below its upper bound.
const std::array<QColor, LevelMeterView::ledCount>& litColors()
{
    // Worked for twelve segments: segment 7 ends at 0.667, so it stays green. Segment 8 ends at
    // 0.75, past 0.7 but not 0.8, so it is yellow. Segment 9 ends at 0.833, so it and every
    // segment after it is red.
    static const std::array<QColor, LevelMeterView::ledCount> colors = [] {
        std::array<QColor, LevelMeterView::ledCount> out;
        for (int i = 0; i < LevelMeterView::ledCount; ++i) {
            const double upper = static_cast<double>(i + 1) / LevelMeterView::ledCount;
            QColor color = thresholds()[0].color;
            for (std::size_t k = 1; k < thresholds().size(); ++k) {
                if (thresholds()[k - 1].maxValue <= upper) {
                    color = thresholds()[k].color;
                }
            }
            out[static_cast<std::size_t>(i)] = color;
        }
        return out;
    }();
    return colors;
}
} // namespace

LevelMeterView::LevelMeterView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_shown.fill(ledBackgroundColor().rgba());
}

QColor LevelMeterView::ledBackgroundColor()
{
    return QColor::fromRgbF(205.0f / 255.0f, 205.0f / 255.0f, 205.0f / 255.0f, 1.0f);
}

QColor LevelMeterView::segmentColor(int index, double level)
{
    const double lower = static_cast<double>(index) / ledCount;
    const double upper = static_cast<double>(index + 1) / ledCount;
    QColor color = litColors()[static_cast<std::size_t>(index)];
    // The share of this segment the level covers. For example, level 0.45 on segment 5 (0.4167 to
    // 0.5) gives 0.4, so the segment is drawn at 40% alpha.
    const double fraction = (level - lower) / (upper - lower);
    // Written as a negation so that a NaN level also leaves the segment unlit.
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
    // A nonzero id means a repaint is already queued; m_level now holds the value it will draw.
    if (m_pendingRepaint) {
        // It will show this level, the newest by then.
        return;
    }
    Scheduler& scheduler = Platform::current().scheduler();
    // For example, a last repaint at 10.00 s and now 10.01 s gives a wait of 0.03 s, so the
    // repaint is scheduled. At 10.05 s the wait is negative and it repaints at once.
    const double wait = m_lastRepaint + minRepaintInterval - scheduler.now();
    // A wait longer than the interval means the clock reads earlier than the last repaint; that
    // case repaints immediately instead of waiting.
    if (wait > 0 && wait <= minRepaintInterval) {
        m_pendingRepaint = scheduler.after(
            wait,
            [this] {
                // Cleared before repainting so the next tick can schedule again.
                m_pendingRepaint = 0;
                repaintChangedSegments();
            },
            this);
        return;
    }
    repaintChangedSegments();
}

void LevelMeterView::repaintChangedSegments()
{
    // Only segments that look different are repainted, so silence or a steady level costs no drawing at all.
    QRegion changed;
    for (int i = 0; i < ledCount; ++i) {
        const QRgb shown = segmentColor(i, m_level).rgba();
        if (shown != m_shown[static_cast<std::size_t>(i)]) {
            m_shown[static_cast<std::size_t>(i)] = shown;
            changed += segmentRect(i);
        }
    }
    if (!changed.isEmpty()) {
        update(changed);
        // Stamped only when something was invalidated, so a steady level never delays the next
        // visible change.
        m_lastRepaint = Platform::current().scheduler().now();
    }
}

QRect LevelMeterView::segmentRect(int index) const
{
    const double width = static_cast<double>(this->width()) / ledCount;
    // toAlignedRect rounds outward, so neighbouring segments can share a pixel column and both get
    // repainted.
    return QRectF(index * width, 0, width, height()).toAlignedRect();
}

void LevelMeterView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QList<QColor> colors = segmentColors();
    const double width = static_cast<double>(this->width()) / ledCount;
    for (int i = 0; i < ledCount; ++i) {
        const QRectF segment(i * width, 0, width, height());
        // Skips segments outside the region being repainted.
        if (!event->rect().intersects(segment.toAlignedRect())) {
            continue;
        }
        // A partly lit segment is its colour with less alpha over whatever lies behind the bar.
        painter.fillRect(segment, colors[i]);
    }
}
