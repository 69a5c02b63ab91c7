#pragma once

#include <QString>
#include <optional>

#include "platform/Workspace.h"

struct Dictation;

// What a dictation session reports to the window that runs the dictation. Everything is called on the main
// thread.
class DictationDelegateHelper
{
public:
    virtual ~DictationDelegateHelper() = default;

    // A partial result the session passes on (hypothesis text, or stable text for Direct Text).
    virtual void onTextReceived(const Dictation& dictationObject) = 0;
    // The final result ("TEXT" with data.textDone true).
    virtual void onFinalTextReceived(const Dictation& dictationObject) = 0;
    // The final result of an earlier dictation, arriving while a newer one records or waits for its own: its words
    // go to the application that was its target, and nothing of the newer dictation changes.
    virtual void onEarlierFinalTextReceived(const Dictation& dictationObject,
                                            const std::optional<Workspace::Application>& target) = 0;
    // An error that ends the dictation. alertUser: show displayMessage; forceLogout: sign the user out.
    virtual void onWSError(bool alertUser, const QString& displayMessage, bool forceLogout) = 0;
    // The recording stopped before any audio went to the service: reset without delivering anything.
    virtual void onQuickStartStop() = 0;
};
