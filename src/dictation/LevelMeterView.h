#pragma once

#include <QColor>
#include <QList>
#include <QWidget>
#include <array>
#include <optional>

#include "dictation/AudioLevels.h"
#include "platform/Scheduler.h"

// The microphone level as a bar of twelve segments that light green, then yellow (the ninth) and red (the last
// three). The main window's meter tick hands it the newest levels fifty times a second; it repaints the segments whose
// colour they change, and nothing when they change none (silence, a steady tone, the same level again), at most
// 25 times a second: a level that comes sooner is shown when that time is up, the newest one then.
class LevelMeterView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ledCount = 12;
    // Fast enough for the eye to see the level move with the voice.
    static constexpr double minRepaintInterval = 0.04;

    explicit LevelMeterView(QWidget* parent = nullptr);

    // The newest levels; none until the capture has handed some in.
    std::optional<AudioLevels> levelProvider() const { return m_levelProvider; }
    void setLevelProvider(const AudioLevels& levels);
    // One tick: takes the provided level (when there is one) and repaints.
    void updateMeter();

    // The level being shown (or about to be, while a repaint waits for its time).
    double level() const { return m_level; }
    // What segment i (0 to 11) shows for a level: its colour, with alpha for a partly lit segment, or the unlit
    // colour.
    static QColor segmentColor(int index, double level);
    static QColor ledBackgroundColor();
    // The colours the segments show now.
    QList<QColor> segmentColors() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect segmentRect(int index) const;
    // Marks the segments that look different from what they show for repainting.
    void repaintChangedSegments();

    std::optional<AudioLevels> m_levelProvider;
    double m_level = 0;
    // What each segment was last asked to show.
    std::array<QRgb, ledCount> m_shown{};
    double m_lastRepaint = 0;
    // The repaint waiting for its time to come.
    Scheduler::TimerId m_pendingRepaint = 0;
};
