#pragma once

#include <QString>

#include "core/DictationEnums.h"

class LevelMeterView;
class QColor;
class QWidget;
class RFDevice;
// The five looks of the main window (recording, shortcutRecording, waitingForText, waitingForShortcut, idle). It is
// defined with the looks themselves; a scoped enumeration over int, so this declaration matches it.
enum class MicButtonState : int;

// The back link to the main window from the windows and helpers it starts: the scratch pad reports its transfer
// and its closing through it, and voice-shortcut matching drives the window's looks and runs the shortcut it
// recognised. The main window implements it; everything is called on the main thread.
//
// Holders keep it as a weak link: the main window lives for the whole run, but a holder must not assume that.
class MicViewControllerDelegateHelper
{
public:
    virtual ~MicViewControllerDelegateHelper() = default;

    // The scratch pad's text, square brackets already removed, to be delivered to the remembered target.
    // sentViaClick: the user pressed the scratch pad's Transfer button (false for a hot key or a microphone
    // button).
    virtual void transferScratchpadText(const QString& scratchpadText, bool sentViaClick) = 0;
    // The scratch pad window has closed: from now on results no longer go to it.
    virtual void scratchpadClosed() = 0;

    // Runs the saved shortcut with this spoken name ("Insert" or "Template"); returns before it has run.
    virtual void processShortcut(const QString& name) = 0;
    // The look of `state` for the dictation mode `mode`.
    virtual void setMicButtonState(DictationModes mode, MicButtonState state) = 0;
    // The look routine behind setMicButtonState(): image index 0 to 5 ("mic_active", "mic", "mic_shortcut",
    // "wm_record_alt", "wm_shortcut_alt", "wm_idle_alt"), border index 0 to 2 ("rcbordercolor", "scbordercolor",
    // "bordercolor").
    virtual void applyMicButtonLook(int image, int border, bool busy, const QColor& tint, bool hideShortcut,
                                    bool disable) = 0;
    // The busy indicator, over which short messages are shown; null when the window has none.
    virtual QWidget* activeIndicator() const = 0;
    // The level meter; null when the window has none.
    virtual LevelMeterView* levelIndicator() const = 0;
    // The dictation microphone in use, whose light follows a voice-shortcut recording; null when none is connected.
    virtual RFDevice* connectedDevice() const = 0;
};
