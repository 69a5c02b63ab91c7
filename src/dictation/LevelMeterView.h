#pragma once

#include <QColor>
#include <QList>
#include <QWidget>
#include <array>
#include <optional>

#include "dictation/AudioLevels.h"

// The microphone level as a bar of twelve segments that light green, then yellow (the ninth) and red (the last
// three). The main window's meter tick hands it the newest levels; it repaints the segments whose colour they change,
// and nothing when they change none (silence, a steady tone, the same level again).
class LevelMeterView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ledCount = 12;

    explicit LevelMeterView(QWidget* parent = nullptr);

    // The newest levels; none until the capture has handed some in.
    std::optional<AudioLevels> levelProvider() const { return m_levelProvider; }
    void setLevelProvider(const AudioLevels& levels);
    // One tick: takes the provided level (when there is one) and repaints.
    void updateMeter();

    // The level being shown.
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

    std::optional<AudioLevels> m_levelProvider;
    double m_level = 0;
    // What each segment was last asked to show.
    std::array<QRgb, ledCount> m_shown{};
};
