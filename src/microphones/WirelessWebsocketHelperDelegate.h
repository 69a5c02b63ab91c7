#pragma once

#include <QString>

struct Dictation;

// What the observer web socket reports to the window that follows a phone dictation (the main window). The first
// four are the window's dictation reports; the rest is what the observer needs of the window's state. Everything
// is called on the main thread.
class WirelessWebsocketHelperDelegate
{
public:
    virtual ~WirelessWebsocketHelperDelegate() = default;

    // A partial text to show or type (hypothesis text, or stable text for Direct Text).
    virtual void onTextReceived(const Dictation& dictationObject) = 0;
    // The final text ("TEXT" with data.textDone true).
    virtual void onFinalTextReceived(const Dictation& dictationObject) = 0;
    // The observed dictation ended in an error. alertUser: show displayMessage; forceLogout: sign the user out.
    virtual void onWSError(bool alertUser, const QString& displayMessage, bool forceLogout) = 0;
    // Not used by the observer; one of the window's dictation reports all the same.
    virtual void onQuickStartStop() = 0;

    // The service has answered the start message (true) or the observer has closed (false).
    virtual void setSocketReady(bool ready) = 0;
    // The text before the caret that the dictation continues (empty when none is remembered).
    virtual QString lastSNSContext() const = 0;
    // The scratch pad is open: partial texts go there, not to Direct Text.
    virtual bool isScratchpadOpen() const = 0;
};
