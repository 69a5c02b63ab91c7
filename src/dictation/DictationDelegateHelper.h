#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

#include "dictation/DictationDestination.h"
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

    // The local road's final text of the dictation running now, with the application its words go to (the one
    // that was the target when it started): the delivery a moment later must not follow a target that the next
    // dictation's start has remembered meanwhile.
    virtual void onFinalTextReceived(const Dictation& dictationObject,
                                     const std::optional<Workspace::Application>& target)
    {
        Q_UNUSED(target);
        onFinalTextReceived(dictationObject);
    }
    // An earlier dictation ended without its final text (its connection failed or went silent): the text it had
    // recognised goes to its own target and to the clipboard, and the user is told (when displayMessage is not
    // empty) once that paste is out. Nothing of the newer dictation changes.
    virtual void onEarlierDictationFailed(const QString& textSoFar, const std::optional<Workspace::Application>& target,
                                          const QString& displayMessage)
    {
        Q_UNUSED(textSoFar);
        Q_UNUSED(target);
        Q_UNUSED(displayMessage);
    }

    // The local road's reports, each naming its dictation (DictationDestinations), whose words go where that
    // dictation was started and nowhere else. Without a dictation named (0) they stand for the reports above.
    // A partial result of the dictation running now.
    virtual void onDictationText(DictationId dictation, const Dictation& dictationObject)
    {
        Q_UNUSED(dictation);
        onTextReceived(dictationObject);
    }
    // The final result of the dictation running now.
    virtual void onDictationFinalText(DictationId dictation, const Dictation& dictationObject)
    {
        Q_UNUSED(dictation);
        onFinalTextReceived(dictationObject);
    }
    // A partial result of a dictation a newer one has replaced (its Direct Text piece still goes to its window).
    virtual void onEarlierDictationText(DictationId dictation, const Dictation& dictationObject)
    {
        Q_UNUSED(dictation);
        Q_UNUSED(dictationObject);
    }
    // The final result of a dictation a newer one has replaced.
    virtual void onEarlierDictationFinalText(DictationId dictation, const Dictation& dictationObject)
    {
        Q_UNUSED(dictation);
        onEarlierFinalTextReceived(dictationObject, std::nullopt);
    }
    // A replaced dictation ended without its final text.
    virtual void onEarlierDictationFailed(DictationId dictation, const QString& textSoFar,
                                          const QString& displayMessage)
    {
        Q_UNUSED(dictation);
        onEarlierDictationFailed(textSoFar, std::nullopt, displayMessage);
    }
};
