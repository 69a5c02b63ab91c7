#pragma once

#include <QString>
#include <optional>

#include "core/DictationEnums.h"
#include "dictation/DictationDestination.h"

class MicViewController;
struct Dictation;

// The local dictation road of the main window (the computer's own audio input or a USB/RF dictation microphone):
// the triggers and command words, the start and the stop of a recording with the display-sleep hold and the
// microphone's light, and the results of the dictation session up to the delivery of its words, which the window's
// DictationDestinations sends where the dictation started. Owned by the main window; main thread only.
class LocalDictation
{
public:
    explicit LocalDictation(MicViewController& window);
    ~LocalDictation();
    LocalDictation(const LocalDictation&) = delete;
    LocalDictation& operator=(const LocalDictation&) = delete;

    void runCommand(const QString& command);
    void recordHandler(bool dictatingState, const QString& keyPressed, qint64 pressTime);
    // How the record triggers act now: the running recording's behaviour, as at its start, or the setting's when
    // none runs.
    RecordingBehaviour recordingBehaviour() const;
    void startDictating();
    void startDictation();
    void stopDictation();
    static bool checkForMicrophonePermission();
    static QString microphoneUnavailableMessage();
    void disableScreenSleep(const QString& reason);
    void releaseScreenSleep();
    bool sleepDisabled() const { return m_sleepDisabled; }

    // The local road's reports, naming their dictation.
    void onDictationText(DictationId dictation, const Dictation& dictationObject);
    void onDictationFinalText(DictationId dictation, const Dictation& dictationObject);
    void onEarlierDictationText(DictationId dictation, const Dictation& dictationObject);
    void onEarlierDictationFinalText(DictationId dictation, const Dictation& dictationObject);
    void onEarlierDictationFailed(DictationId dictation, const QString& textSoFar, const QString& displayMessage);
    // The local dictation started last (0 before any).
    DictationId currentDictation() const { return m_dictation; }

    // An error that ends `dictation` (the local one running now, or a phone dictation whose words have gone out
    // already): its text so far goes to its destination, the window turns idle, and the user is told once the
    // words are out.
    void onWSError(DictationId dictation, bool alertUser, const QString& displayMessage, bool forceLogout);
    void onQuickStartStop();
    // A final text waits for its settle time before it is delivered.
    bool deliveryPending() const;
    QString currentDictationText() const { return m_currentDictationText; }

private:
    // The partial text of a result, kept as the running dictation's text so far; none when it carries no text.
    std::optional<QString> takePartialText(const Dictation& dictationObject);
    // A start that did not happen: the recording flag and the display-sleep hold go with it.
    void refuseStart();
    // Shows the "Websocket Error" alert (and signs out when asked) once every paste handed over has gone out.
    void alertWhenDelivered(bool alertUser, const QString& displayMessage, bool forceLogout);
    void writeMicrophoneLight(const QString& command);
    // The final text of a local dictation after its settle time.
    void finishDictationFinal(DictationId dictation, const std::optional<Dictation>& message, bool replaced);

    MicViewController& m_window;
    // The behaviour of the recording started last: a hold begun in push-and-hold ends at its release, whatever the
    // setting says by then.
    RecordingBehaviour m_recordingBehaviour = RecordingBehaviour::pushandhold;
    bool m_sleepDisabled = false;
    QString m_currentDictationText;
    int m_pendingDeliveries = 0;
    // Local starts so far: tells a final text whether its dictation is still the latest.
    int m_starts = 0;
    // The local dictation started last.
    DictationId m_dictation = 0;
};
