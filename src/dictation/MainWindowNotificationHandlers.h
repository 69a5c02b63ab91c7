#pragma once

class MicViewController;
struct Notification;

// How the main window follows the recording mode and the system: the mode's set-up when the window loads, and the
// handlers of the notifications it observes (recording mode, phone connection type and client name, buffer size,
// remote-desktop transfer mode, shortcuts and pastes asked for from outside, the computer going to sleep and
// waking). Owned by the main window; main thread only.
class MainWindowNotificationHandlers
{
public:
    explicit MainWindowNotificationHandlers(MicViewController& window);
    MainWindowNotificationHandlers(const MainWindowNotificationHandlers&) = delete;
    MainWindowNotificationHandlers& operator=(const MainWindowNotificationHandlers&) = delete;

    // Sets up the recording mode once, when the window loads.
    void activateDictationMode();

    void wmConnectionTypeChange(const Notification& notification);
    void micModeChanged(const Notification& notification);
    void clientNameChanged(const Notification& notification);
    void bufferSizeChanged(const Notification& notification);
    void RDPModeChanged(const Notification& notification);
    void externalSCCall(const Notification& notification);
    void externalPasteToRDP(const Notification& notification);
    void macGoingToSleep(const Notification& notification);
    void macWakingFromSleep(const Notification& notification);

private:
    MicViewController& m_window;
};
