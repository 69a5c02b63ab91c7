#pragma once

#include <QString>

struct Dictation;

// What a dictation session reports to the one that runs it. Everything is called on the main thread.
class DictationDelegateHelper
{
public:
    virtual ~DictationDelegateHelper() = default;

    // A partial result the session passes on (hypothesis text, or stable text for Direct Text).
    virtual void onTextReceived(const Dictation& dictationObject) = 0;
    // The final result ("TEXT" with data.textDone true).
    virtual void onFinalTextReceived(const Dictation& dictationObject) = 0;
    // An error that ends the dictation. alertUser: show displayMessage; forceLogout: sign the user out.
    virtual void onWSError(bool alertUser, const QString& displayMessage, bool forceLogout) = 0;
    // The recording stopped before any audio went to the service: reset without delivering anything.
    virtual void onQuickStartStop() = 0;
};
