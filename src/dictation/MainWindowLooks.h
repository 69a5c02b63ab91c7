#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <optional>

#include "core/DictationEnums.h"
#include "platform/Scheduler.h"

class MicViewController;
class ScratchPadController;
enum class MicButtonState : int;

namespace Ui {
class MicViewController;
}

// What the main window shows: the microphone button's look, the panel's border, the busy indicator, the short
// voice-shortcut look, and the text output windows of a dictation (the preview beside the window, or the scratch
// pad) with the tracking of the delivery target while a preview is open. Owned by the main window; main thread only.
class MainWindowLooks
{
public:
    // The look last applied, for the window's own checks and for tests.
    struct AppliedLook
    {
        int image = -1;
        int border = -1;
        bool busy = false;
        QColor tint;
        bool hideShortcut = false;
        bool disable = false;
        bool operator==(const AppliedLook&) const = default;
    };

    MainWindowLooks(MicViewController& window, Ui::MicViewController& ui);
    ~MainWindowLooks();
    MainWindowLooks(const MainWindowLooks&) = delete;
    MainWindowLooks& operator=(const MainWindowLooks&) = delete;

    void setMicButtonState(DictationModes mode, MicButtonState state);
    void applyMicButtonLook(int image, int border, bool busy, const QColor& tint, bool hideShortcut, bool disable);
    void setBorderColor(int border);
    void startIndicator();
    void stopIndicator();
    void showShortcutLook(double milliseconds);
    void cancelShortcutLook();
    std::optional<AppliedLook> appliedLook() const { return m_appliedLook; }
    bool isIndicatorAnimating() const { return m_indicatorAnimating; }

    void textOutputWindowControl(PreviewWindowActions previewAction, ScratchpadWindowActions scratchpadAction);
    // Opens the scratch pad with the text; while one is open the text goes into that one instead.
    void openScratchPadWithText(const QString& text);
    void showPreviewPopover();
    void startTargetTracking();
    void stopTargetTracking();
    bool isTargetTrackingRunning() const;
    bool isPreviewWindowOpen() const { return m_isPreviewWindowOpen; }
    ScratchPadController* scratchpadController() const;

private:
    MicViewController& m_window;
    Ui::MicViewController& m_ui;

    QPointer<ScratchPadController> m_scratchpadController;
    bool m_isPreviewWindowOpen = false;
    std::optional<Scheduler::TimerId> m_focusedAppCheckTime;
    Scheduler::TimerId m_previewShowTimer = 0;
    Scheduler::TimerId m_previewCloseTimer = 0;
    Scheduler::TimerId m_shortcutLookTimer = 0;
    std::optional<AppliedLook> m_appliedLook;
    bool m_indicatorAnimating = false;
};
