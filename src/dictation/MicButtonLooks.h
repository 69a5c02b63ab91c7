#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/DictationEnums.h"

class QWidget;

// What the main window shows, in this order (the raw values are the order).
enum class MicButtonState : int {
    recording = 0,
    shortcutRecording = 1,
    waitingForText = 2,
    waitingForShortcut = 3,
    idle = 4
};

// One look of the main window: the microphone button's image, the border colour, the busy indicator's tint, whether
// the busy image gives way to the indicator, and the state of the shortcut button and of the microphone button.
struct MicButtonLook
{
    int image = 1;
    int border = 2;
    QColor tint;
    bool busy = false;
    bool hideShortcut = false;
    // The microphone button is disabled (the phone modes, where the phone records).
    bool disable = false;
    bool operator==(const MicButtonLook&) const = default;
};

// The main window's looks by dictation mode and state, with the images and named colours behind them. The images
// and colours are resources of this library; a missing one leaves the button without an image or the border
// without a colour. Main thread only.
class MicButtonLooks
{
public:
    MicButtonLooks() = delete;

    // Indices of the button images, as the look routine takes them.
    static constexpr int micActiveImage = 0;
    static constexpr int micImage = 1;
    static constexpr int micShortcutImage = 2;
    static constexpr int wmRecordImage = 3;
    static constexpr int wmShortcutImage = 4;
    static constexpr int wmIdleImage = 5;
    // Indices of the border colours.
    static constexpr int recordingBorderColorIndex = 0;
    static constexpr int shortcutBorderColorIndex = 1;
    static constexpr int borderColorIndex = 2;

    // "mic_active", "mic", "mic_shortcut", "wm_record_alt", "wm_shortcut_alt", "wm_idle_alt".
    static const QStringList& imageNames();
    // "rcbordercolor", "scbordercolor", "bordercolor".
    static const QStringList& borderColorNames();

    static MicButtonLook look(DictationModes mode, MicButtonState state);

    // The tints of the busy indicator.
    static QColor red();
    static QColor green();
    static QColor gray();

    // The button image of that index; a null icon for an index outside the list.
    static QIcon buttonIcon(int image);
    // A named image of the looks; a null icon when there is none of that name.
    static QIcon namedImage(const QString& name);
    // The border colour of that index; none for an index outside the list.
    static std::optional<QColor> borderColor(int border);
    // A named colour of the looks; none when there is none of that name.
    static std::optional<QColor> namedColor(const QString& name);

    // Draws everything the widget draws in the one colour, keeping only its shape (its alpha). An invalid colour
    // takes a tint off again.
    static void applyTint(QWidget* widget, const QColor& tint);
    // The tint a widget is drawn in; none when it has none.
    static std::optional<QColor> tintOf(const QWidget* widget);
};
