#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "core/Dictation.h"
#include "core/DictationEnums.h"
#include "dictation/MicButtonLooks.h"

class DictationDestinations;
#include "microphones/WirelessClient.h"
#include "microphones/WirelessWebsocketHelperDelegate.h"
#include "platform/Workspace.h"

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
    // The receiver rememberTarget() left (it keeps the one before when the frontmost application is one of ours).
    virtual std::optional<Workspace::Application> rememberedTarget() const = 0;
    virtual bool directTextInEffect() const = 0;
    // Where each dictation's words go: a phone dictation takes its destination there at its start and delivers
    // through it (null where the window keeps none).
    virtual DictationDestinations* destinations() { return nullptr; }
    virtual void onTextReceived(const Dictation& dictationObject) = 0;
    // Every delivery below names the dictation's own target: the application it was started in, whatever has been
    // remembered since.
    virtual void onFinalTextReceived(const Dictation& dictationObject,
                                     const std::optional<Workspace::Application>& target) = 0;
    // The followed dictation failed: `textSoFar` (its own text, not yet delivered) goes to the clipboard and is
    // pasted, then the user is told.
    virtual void onWSError(bool alertUser, const QString& displayMessage, bool forceLogout, const QString& textSoFar,
                           const std::optional<Workspace::Application>& target) = 0;
    // The final text of an earlier phone dictation that comes while the next one is followed: only its words go.
    virtual void onEarlierFinalTextReceived(const Dictation& dictationObject,
                                            const std::optional<Workspace::Application>& target) = 0;
    // An earlier phone dictation ended without its final text: what it recognised and nothing typed yet goes to
    // the clipboard (and is pasted); once it is out the user is told with `message` (and signed out when asked).
    virtual void keepEarlierText(const QString& text, const QString& message,
                                 const std::optional<Workspace::Application>& target, bool forceLogout) = 0;
    // Ends the followed dictation with its whole final text on the clipboard instead of typed, telling the user
    // with `message` (Direct Text typed words that the final text revised).
    virtual void finishWithClipboardText(const QString& text, const QString& message) = 0;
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
};
