#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "core/Dictation.h"
#include "core/DictationEnums.h"
#include "dictation/DictationDestination.h"
#include "dictation/MicButtonLooks.h"
#include "microphones/WirelessClient.h"
#include "microphones/WirelessWebsocketHelperDelegate.h"

// The observer web socket of one phone dictation, as the phone road sees it.
class PhoneObserver
{
public:
    virtual ~PhoneObserver() = default;
    // Opens the observer under the phone's key and sends the observer start message.
    virtual void start(const QString& tObserverKey) = 0;
    // Closes it; nothing is reported afterwards.
    virtual void stop() = 0;
};

// What the phone road needs of the service: WirelessClient in the program, a fake in tests. Every completion runs
// once, on the main thread, never inside the call.
class PhoneService
{
public:
    virtual ~PhoneService() = default;
    virtual bool destinationRegistered() const = 0;
    virtual void deleteAllEventsFromDestination(WirelessClient::ResultCompletion completion) = 0;
    virtual void deregisterDestination(WirelessClient::ResultCompletion completion) = 0;
    virtual void registerDestination(const QString& displayName, WirelessClient::ResultCompletion completion) = 0;
    virtual void popNextEvent(WirelessClient::EventCompletion completion) = 0;
    // Aborts the poll that is out, if any (its completion sees a cancelled result).
    virtual void cancelPoll() = 0;
    virtual void sendAudioDone(const QString& dictId, WirelessClient::ResultCompletion completion) = 0;
    virtual void dictationsFactory(const QString& audioURL, WirelessClient::DictationURLCompletion completion) = 0;
    virtual void getHypothesisText(const QString& dictateURL, WirelessClient::TextCompletion completion) = 0;
    virtual void getSubstitutedText(const QString& dictateURL, WirelessClient::TextCompletion completion) = 0;
    virtual void deregisterObserver(const QString& locationURL, WirelessClient::ResultCompletion completion) = 0;
    // An observer that reports to `delegate`, which outlives it.
    virtual std::unique_ptr<PhoneObserver> makeObserver(WirelessWebsocketHelperDelegate& delegate) = 0;
    // The signed-in user's last activity (not waited for).
    virtual void updateLastActivity() = 0;
    // The product details of a finished HTTP-way dictation (not waited for).
    virtual void updateDictationProductDetails(const QString& dictId) = 0;
};

// What the phone road needs of the main window. Main thread only.
class PhoneWindow
{
public:
    virtual ~PhoneWindow() = default;
    virtual void setMicButtonState(DictationModes mode, MicButtonState state) = 0;
    // Opens the preview (and the scratch pad when every text goes there) at the start of a phone dictation.
    virtual void openOutputWindows() = 0;
    virtual void closePreview() = 0;
    virtual void setBusy(bool busy) = 0;
    virtual void zeroLevels() = 0;
    virtual void holdDisplaySleep(const QString& reason) = 0;
    virtual void releaseDisplaySleep() = 0;
    // Makes the frontmost application the receiver of the dictated text.
    virtual void rememberTarget() = 0;

    // One phone dictation's words. It is named to the window when it starts, which decides then, once, where its
    // words go (the scratch pad open now, or the window remembered as the target); every delivery below names it,
    // and its words go there and nowhere else, once.
    // Starts a dictation, after rememberTarget() and openOutputWindows().
    virtual DictationId beginDictation() = 0;
    // Its words go into a scratch pad: shown there as they come, never typed.
    virtual bool goesToScratchPad(DictationId dictation) const = 0;
    // Its partial texts are Direct Text pieces typed into its window, as decided at its start.
    virtual bool typesPieces(DictationId dictation) const = 0;
    // What it has recognised so far (kept for a quit that cannot wait for the rest).
    virtual void noteText(DictationId dictation, const QString& textSoFar) = 0;
    // Its key went up, or it ended: a quit waits for its words from now on.
    virtual void released(DictationId dictation) = 0;
    // It ended with nothing (more) to deliver.
    virtual void finish(DictationId dictation) = 0;
    // A partial text of the dictation on screen: shown in its pad or the preview, or typed into its window.
    virtual void onDictationText(DictationId dictation, const Dictation& dictationObject) = 0;
    // A Direct Text piece of an earlier dictation, which the preview no longer shows: typed into its own window.
    virtual void deliverPiece(DictationId dictation, const QString& piece) = 0;
    // Its final text, delivered after the settle time; the window turns idle then only while no other dictation
    // has started since.
    virtual void onDictationFinalText(DictationId dictation, const Dictation& dictationObject) = 0;
    // The dictation on screen failed: `textSoFar` (its own text, not yet delivered) goes to its destination, the
    // window turns idle, then the user is told (and signed out when asked).
    virtual void onWSError(DictationId dictation, const QString& textSoFar, bool alertUser,
                           const QString& displayMessage, bool forceLogout) = 0;
    // An earlier phone dictation ended without its final text: what it recognised and nothing typed yet goes to its
    // destination; once it is out the user is told with `message` (and signed out when asked).
    virtual void keepEarlierText(DictationId dictation, const QString& text, const QString& message,
                                 bool forceLogout) = 0;
    // Ends the dictation on screen with its whole final text on the clipboard instead of typed, telling the user
    // with `message` (Direct Text typed words that the final text revised).
    virtual void finishWithClipboardText(DictationId dictation, const QString& text, const QString& message) = 0;
    virtual void setScratchpadTitle(const QString& title) = 0;
    virtual void showShortcutLook(double milliseconds) = 0;
    virtual void processShortcut(const QString& name) = 0;
    virtual void matchShortcut(const QString& audioURL) = 0;
    virtual void nextField() = 0;
    virtual void previousField() = 0;
    virtual void transferScratchpad() = 0;
    virtual void showPopupMessage(const QString& text) = 0;
    virtual void showAlert(const QString& title, const QString& message) = 0;
    virtual void appLogout(bool forced) = 0;
    // The service refused the credentials: the user is signed out once the words on their way are in, and told
    // with this alert after the last paste.
    virtual void logoutRefused(const QString& title, const QString& message)
    {
        showAlert(title, message);
        appLogout(true);
    }
};
