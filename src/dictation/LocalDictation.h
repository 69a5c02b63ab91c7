#pragma once

#include <QString>
#include <optional>

#include "dictation/DictationDestination.h"
#include "platform/Workspace.h"

class MicViewController;
struct Dictation;

// The local dictation road of the main window (the computer's own audio input or a USB/RF dictation microphone):
// the triggers and command words, the start and the stop of a recording with the display-sleep hold and the
// microphone's light, and the results of the dictation session up to the delivery of its words, which the window's
// DictationDestinations sends where the dictation started. It also keeps the phone road's reports that do not name
// a dictation (their words go to the target they carry, or the scratch pad open then). Owned by the main window;
// main thread only.
class LocalDictation
{
public:
    explicit LocalDictation(MicViewController& window);
    ~LocalDictation();
    LocalDictation(const LocalDictation&) = delete;
    LocalDictation& operator=(const LocalDictation&) = delete;

    void runCommand(const QString& command);
    void recordHandler(bool dictatingState, const QString& keyPressed, qint64 pressTime);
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

    void onTextReceived(const Dictation& dictationObject);
    // target: where the words go; none for the target remembered when they are pasted.
    void onFinalTextReceived(const Dictation& dictationObject,
                             const std::optional<Workspace::Application>& target = std::nullopt);
    void onEarlierFinalTextReceived(const Dictation& dictationObject,
                                    const std::optional<Workspace::Application>& target);
    // `textSoFar`, when given, is the failed dictation's own text, delivered instead of the window's.
    void onWSError(bool alertUser, const QString& displayMessage, bool forceLogout,
                   const std::optional<QString>& textSoFar = std::nullopt,
                   const std::optional<Workspace::Application>& target = std::nullopt);
    void onQuickStartStop();
    void onEarlierDictationFailed(const QString& textSoFar, const std::optional<Workspace::Application>& target,
                                  const QString& displayMessage);
    // A final text waits for its settle time before it is delivered.
    bool deliveryPending() const;
    QString currentDictationText() const { return m_currentDictationText; }

private:
    // The partial text of a result, kept as the running dictation's text so far; none when it carries no text.
    std::optional<QString> takePartialText(const Dictation& dictationObject);
    // A start that did not happen: the recording flag and the display-sleep hold go with it.
    void refuseStart();
    // replaced: a newer local dictation has started since the final text arrived.
    void finishFinalText(const std::optional<Dictation>& message, const QString& text,
                         const std::optional<Workspace::Application>& target, bool replaced);
    // Shows the "Websocket Error" alert (and signs out when asked) once every paste handed over has gone out.
    void alertWhenDelivered(bool alertUser, const QString& displayMessage, bool forceLogout);
    void writeMicrophoneLight(const QString& command);
    // The final text of a local dictation after its settle time.
    void finishDictationFinal(DictationId dictation, const std::optional<Dictation>& message, bool replaced);
    // With Direct Text its words were typed while it ran: the final piece is typed too, and the history keeps the
    // whole dictation once.
    void finishDirectText(DictationId dictation, const QString& finalPiece);
    // The final text to the dictation's destination, through Direct Text when that is in effect for a window.
    void deliverWords(DictationId dictation, const Dictation& message);

    MicViewController& m_window;
    bool m_sleepDisabled = false;
    QString m_currentDictationText;
    int m_pendingDeliveries = 0;
    // Local starts so far: tells a final text whether its dictation is still the latest.
    int m_starts = 0;
    // The local dictation started last.
    DictationId m_dictation = 0;
};
