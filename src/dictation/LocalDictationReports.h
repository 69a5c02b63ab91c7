#pragma once

#include <QString>

#include "dictation/DictationDestination.h"

struct Dictation;

// What the audio side of the local road reports to the window that runs the dictations, each report naming its
// dictation (DictationDestinations), whose words go where that dictation was started and nowhere else. Everything
// is called on the main thread.
class LocalDictationReports
{
public:
    virtual ~LocalDictationReports() = default;

    // A partial result of the dictation running now.
    virtual void onDictationText(DictationId dictation, const Dictation& dictationObject) = 0;
    // The final result of the dictation running now.
    virtual void onDictationFinalText(DictationId dictation, const Dictation& dictationObject) = 0;
    // A partial result of a dictation a newer one has replaced (its Direct Text piece still goes to its window).
    virtual void onEarlierDictationText(DictationId dictation, const Dictation& dictationObject) = 0;
    // The final result of a dictation a newer one has replaced.
    virtual void onEarlierDictationFinalText(DictationId dictation, const Dictation& dictationObject) = 0;
    // A replaced dictation ended without its final text (its connection failed or went silent): what it had
    // recognised goes to its own destination, and the user is told (when displayMessage is not empty) once that
    // paste is out. Nothing of the newer dictation changes.
    virtual void onEarlierDictationFailed(DictationId dictation, const QString& textSoFar,
                                          const QString& displayMessage) = 0;
    // An error that ends the dictation running now. alertUser: show displayMessage; forceLogout: sign the user out.
    virtual void onWSError(bool alertUser, const QString& displayMessage, bool forceLogout) = 0;
    // The recording stopped before any audio went to the service: reset without delivering anything.
    virtual void onQuickStartStop() = 0;
    // The audio input ended the recording running now by itself (it refused to start, or the microphone went away):
    // the window takes the steps of its own stop, as a release of the record key would, so that the light, the
    // display-sleep hold and the dictation's release cannot be left behind. The streamer then ends the capture.
    virtual void onCaptureEnded() = 0;
};
