/*
 * Connects the phone microphone to the main window. Two adapters implement the abstract service
 * and window interfaces: one forwards each service call to the wireless client, the other turns
 * window calls into calls on the main window controller and its dictation destinations. A single
 * road object, parented to the main window and found again by its object name, owns both adapters
 * and the PhoneMicrophone that uses them. The installed hooks forward re-registration and
 * deregistration, creating the road on first use; the pending-words check and the quit release
 * only look for an existing road. Final text and alerts are handled later from the scheduler, not
 * inside the service's callback.
 */
#include "dictation/PhoneMicrophoneHooks.h"

#include <QDateTime>
#include <QPointer>

#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "core/NetworkService.h"
#include "core/NotificationCenter.h"
#include "core/SettingsKeys.h"
#include "core/UserFunctionHelper.h"
#include "dictation/DictationDestinations.h"
#include "dictation/LevelMeterView.h"
#include "dictation/MicViewController.h"
#include "dictation/PhoneMicrophone.h"
#include "dictation/PreviewWindowController.h"
#include "dictation/ScratchPadController.h"
#include "dictation/TransferTextController.h"
#include "microphones/WirelessClient.h"
#include "microphones/WirelessWebsocketHelper.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "preferences/PreferencesHelper.h"

namespace {

// Adapts the websocket helper to the observer interface; the delegate is attached at construction
// and detached before the helper disconnects.
class HelperObserver : public PhoneObserver
{
public:
    explicit HelperObserver(WirelessWebsocketHelperDelegate& delegate) { m_helper.setDelegate(&delegate); }
    void start(const QString& tObserverKey) override { m_helper.onLaunchWebsocketObserver(tObserverKey); }
    void stop() override
    {
        m_helper.setDelegate(nullptr);
        m_helper.disconnect();
    }

private:
    WirelessWebsocketHelper m_helper;
};

// Keeps only a reference, so the client it is given must outlive it; every call other than the
// last two goes straight to the client.
class ClientService : public PhoneService
{
public:
    explicit ClientService(WirelessClient& client) : m_client(client) {}
    WirelessClient& client() const { return m_client; }
    bool destinationRegistered() const override { return client().destinationRegistered(); }
    void deleteAllEventsFromDestination(WirelessClient::ResultCompletion completion) override
    {
        client().deleteAllEventsFromDestination(std::move(completion));
    }
    void deregisterDestination(WirelessClient::ResultCompletion completion) override
    {
        client().deregisterDestination(std::move(completion));
    }
    void registerDestination(const QString& displayName, WirelessClient::ResultCompletion completion) override
    {
        // The client's completion also carries the destination, which the service interface does
        // not pass on; an empty completion is accepted and simply not called.
        client().registerDestination(displayName,
                                     [completion = std::move(completion)](const std::optional<DestinationCodable>&,
                                                                          const WirelessResult& result) {
                                         if (completion) {
                                             completion(result);
                                         }
                                     });
    }
    void popNextEvent(WirelessClient::EventCompletion completion) override
    {
        client().popNextEvent(std::move(completion));
    }
    void cancelPoll() override { client().cancelPoll(); }
    void sendAudioDone(const QString& dictId, WirelessClient::ResultCompletion completion) override
    {
        client().sendAudioDone(dictId, std::move(completion));
    }
    void dictationsFactory(const QString& audioURL, WirelessClient::DictationURLCompletion completion) override
    {
        client().dictationsFactory(audioURL, std::move(completion));
    }
    void getHypothesisText(const QString& dictateURL, WirelessClient::TextCompletion completion) override
    {
        client().getHypothesisText(dictateURL, std::move(completion));
    }
    void getSubstitutedText(const QString& dictateURL, WirelessClient::TextCompletion completion) override
    {
        client().getSubstitutedText(dictateURL, std::move(completion));
    }
    void deregisterObserver(const QString& locationURL, WirelessClient::ResultCompletion completion) override
    {
        client().deregisterObserver(locationURL, std::move(completion));
    }
    std::unique_ptr<PhoneObserver> makeObserver(WirelessWebsocketHelperDelegate& delegate) override
    {
        return std::make_unique<HelperObserver>(delegate);
    }
    // Without stored credentials nothing is sent. The value sent is the current time in
    // milliseconds since the epoch, written as a decimal number.
    void updateLastActivity() override
    {
        const auto& credentials = DataManager::shared().userCredentials;
        if (!credentials) {
            LOG_INFO(QStringLiteral("Unable to get username to update last activity login"));
            return;
        }
        NetworkService::shared().updateAccountProperty(credentials->userName, QStringLiteral("QMX_Last_Activity"),
                                                       QString::number(QDateTime::currentMSecsSinceEpoch()));
    }
    void updateDictationProductDetails(const QString& dictId) override
    {
        NetworkService::shared().updateDictationProductDetails(dictId, UserFunctionHelper::productInfo());
    }

private:
    WirelessClient& m_client;
};

// Holds the controller through a QPointer: once the controller is deleted, every call below does
// nothing, or answers 0 or false.
class WindowSide : public PhoneWindow
{
public:
    explicit WindowSide(MicViewController& window) : m_window(&window) {}

    void setMicButtonState(DictationModes mode, MicButtonState state) override
    {
        if (m_window) {
            m_window->setMicButtonState(mode, state);
        }
    }
    void openOutputWindows() override
    {
        if (m_window) {
            m_window->textOutputWindowControl(PreviewWindowActions::open,
                                              PreferencesHelper::getAllTextToScratchpadAction());
        }
    }
    void closePreview() override
    {
        if (m_window) {
            m_window->textOutputWindowControl(PreviewWindowActions::close, ScratchpadWindowActions::nothing);
        }
    }
    void setBusy(bool busy) override
    {
        if (m_window) {
            m_window->setBusyIndicator(busy);
        }
    }
    void zeroLevels() override
    {
        if (m_window && m_window->levelIndicator()) {
            m_window->levelIndicator()->setLevelProvider(AudioLevels{0.0f, 0.0f});
        }
    }
    void holdDisplaySleep(const QString& reason) override
    {
        if (m_window) {
            m_window->disableScreenSleep(reason);
        }
    }
    void releaseDisplaySleep() override
    {
        if (m_window) {
            m_window->releaseDisplaySleep();
        }
    }
    void rememberTarget() override { TransferTextController::shared().setLastFocusedWindow(); }
    // Answers 0 when there is no window to begin a dictation in.
    DictationId beginDictation() override { return m_window ? m_window->destinations().begin() : 0; }
    // False without a window, or when the dictation has no destination recorded.
    bool goesToScratchPad(DictationId dictation) const override
    {
        const std::optional<DictationDestination> destination =
            m_window ? m_window->destinations().destinationOf(dictation) : std::nullopt;
        return destination && destination->isScratchPad();
    }
    bool typesPieces(DictationId dictation) const override
    {
        return m_window && m_window->destinations().typesPieces(dictation);
    }
    void noteText(DictationId dictation, const QString& textSoFar) override
    {
        if (m_window) {
            m_window->destinations().noteText(dictation, textSoFar);
        }
    }
    void released(DictationId dictation) override
    {
        if (m_window) {
            m_window->destinations().released(dictation);
        }
    }
    void finish(DictationId dictation) override
    {
        if (m_window) {
            m_window->destinations().finish(dictation);
        }
    }
    void onDictationText(DictationId dictation, const Dictation& dictationObject) override
    {
        // A missing data part, a missing text, or an empty text all give an empty string, and
        // empty partial text is never delivered.
        const QString text = dictationObject.data ? dictationObject.data->text.value_or(QString()) : QString();
        if (!m_window || text.isEmpty()) {
            return;
        }
        m_window->destinations().deliverPartial(dictation, dictationObject, text);
    }
    void deliverPiece(DictationId dictation, const QString& piece) override
    {
        if (m_window) {
            m_window->destinations().deliverPiece(dictation, piece);
        }
    }
    void onDictationFinalText(DictationId dictation, const Dictation& dictationObject) override
    {
        if (!m_window) {
            return;
        }
        LOG_DEBUG(QStringLiteral("In the MicViewController onFinalTextReceived"));
        // Noted at once, before the delay below: should the program end during the settle time,
        // these are the words kept.
        if (dictationObject.data) {
            // Should the program end during its settle time, these are the words it keeps, not the text so far.
            m_window->destinations().noteFinalText(dictation,
                                                   dictationObject.data->substitutedText.value_or(QString()));
        }
        // Handled after the settle time, when the next dictation may have started (and its look shows).
        QPointer<MicViewController> window = m_window;
        // The lambda copies the dictation object and its own QPointer, since this adapter's state
        // may be gone when it runs, and checks the window again before finishing.
        Platform::current().scheduler().after(
            MicViewController::finalTextDelay,
            [window, dictation, dictationObject] {
                if (window) {
                    finishFinalText(*window, dictation, dictationObject);
                }
            },
            m_window.data());
    }
    void onWSError(DictationId dictation, const QString& textSoFar, bool alertUser, const QString& displayMessage,
                   bool forceLogout) override
    {
        if (!m_window) {
            return;
        }
        // The text so far goes out first; onWSError then turns the window idle and tells the user.
        m_window->destinations().deliverTextSoFar(dictation, textSoFar);
        // Nothing more to deliver: the window turns idle, then tells the user once the words are out.
        m_window->onWSError(dictation, alertUser, displayMessage, forceLogout);
    }
    // The alert is shown even when the window is gone; the logout runs afterwards only if the
    // window still exists and a logout was asked for.
    void keepEarlierText(DictationId dictation, const QString& text, const QString& message, bool forceLogout) override
    {
        if (m_window) {
            m_window->destinations().deliverTextSoFar(dictation, text);
        }
        QPointer<MicViewController> window = m_window;
        alertLater(message, QStringLiteral("Websocket Error"), [window, forceLogout] {
            if (window && forceLogout) {
                window->appLogout(true);
            }
        });
    }
    void finishWithClipboardText(DictationId dictation, const QString& text, const QString& message) override
    {
        if (!m_window) {
            return;
        }
        // Order: the dictation is finished and the window turned idle and its preview closed
        // before the text reaches the history and the clipboard, and the alert comes last, after
        // any paste.
        m_window->destinations().finish(dictation);
        m_window->setMicButtonState(Defaults::get(SettingsKeys::dictationMode), MicButtonState::idle);
        m_window->textOutputWindowControl(PreviewWindowActions::close, ScratchpadWindowActions::nothing);
        // The history keeps the words as they were meant, not the pieces typed before the revision.
        if (Defaults::get(SettingsKeys::enableClipboardHistory)) {
            UserFunctionHelper::addToClipboardHistory(text);
        }
        Platform::current().pasteboard().setText(text);
        alertLater(message, QStringLiteral("Direct Text"));
    }
    void setScratchpadTitle(const QString& title) override
    {
        if (m_window && m_window->scratchpadController()) {
            m_window->scratchpadController()->setWindowTitle(title);
        }
    }
    void showShortcutLook(double milliseconds) override
    {
        if (m_window) {
            m_window->showShortcutLook(milliseconds);
        }
    }
    void processShortcut(const QString& name) override
    {
        if (m_window) {
            m_window->processShortcut(name);
        }
    }
    void matchShortcut(const QString& audioURL) override
    {
        if (!m_window) {
            return;
        }
        // The recorder is given the audio and answers on its own; the button state is left for it
        // to change.
        if (MainWindowHooks::VoiceShortcutRecorder* matcher = m_window->msDelegate()) {
            matcher->matchRecording(audioURL);
            return;
        }
        // Voice shortcuts are off (the setting "voiceShortcutMode" is not 1): nothing will answer, so the window
        // must not keep waiting for a shortcut.
        LOG_INFO(QStringLiteral("Voice shortcuts are off; the phone's shortcut recording is not matched"));
        m_window->setMicButtonState(Defaults::get(SettingsKeys::dictationMode), MicButtonState::idle);
    }
    void nextField() override
    {
        if (m_window && m_window->scratchpadController()) {
            m_window->scratchpadController()->nextField();
        }
    }
    void previousField() override
    {
        if (m_window && m_window->scratchpadController()) {
            m_window->scratchpadController()->previousField();
        }
    }
    void transferScratchpad() override
    {
        if (m_window && m_window->scratchpadController()) {
            m_window->scratchpadController()->sendScratchpadContentsToMicController(false);
        }
    }
    void showPopupMessage(const QString& text) override
    {
        if (m_window) {
            DialogHelpers::showPopupMessage(m_window->activeIndicator(), text, 3, 250, 50, 16);
        }
    }
    void showAlert(const QString& title, const QString& message) override { DialogHelpers::showAlert(title, message); }
    void appLogout(bool forced) override
    {
        if (m_window) {
            m_window->appLogout(forced);
        }
    }
    void logoutRefused(const QString& title, const QString& message) override
    {
        if (m_window) {
            // A refused logout still signs out, forced, with the title and message passed along as
            // the notice for the end of the program.
            m_window->appLogout(true, ProgramEnd::Notice{title, message});
        }
    }

private:
    // The final text of a phone dictation after its settle time: into its own destination, once. While it is still
    // the dictation on screen, the preview shows the words and the window turns idle; a dictation started since
    // keeps its look and its preview.
    static void finishFinalText(MicViewController& window, DictationId dictation, const Dictation& message)
    {
        DictationDestinations& destinations = window.destinations();
        // Looked up on the window's destinations when the delay ends, not when the final text
        // arrived.
        const std::optional<DictationDestination> destination = destinations.destinationOf(dictation);
        const bool intoPad = destination && destination->isScratchPad();
        const QString text = message.data ? message.data->substitutedText.value_or(QString()) : QString();
        // Only the dictation still on screen changes the preview and the button; if a newer one
        // has started, its look is kept and only the delivery below happens.
        if (destinations.onScreen() == dictation) {
            if (message.data && !intoPad) {
                NotificationCenter::shared().post(PreviewNotifications::updatePreviewDictation,
                                                  {{PreviewNotifications::textKey, text}});
            }
            window.setMicButtonState(Defaults::get(SettingsKeys::dictationMode), MicButtonState::idle);
            window.textOutputWindowControl(PreviewWindowActions::close, ScratchpadWindowActions::nothing);
        }
        if (!message.data) {
            // Without data there are no words to deliver, so the destination is finished empty.
            destinations.finish(dictation);
        } else {
            // With Direct Text its words were typed as they came: the last piece too, and the history keeps the
            // dictation once.
            destinations.deliverFinal(dictation, message);
        }
        LOG_INFO(QStringLiteral("Dictation Complete"));
    }

    // The alert waits for the user; it is shown from the event loop, not from inside the service's report, and only
    // once the text handed over for delivery has been pasted: shown before, it would take the paste keystroke meant
    // for the target. `then` runs after it.
    static void alertLater(const QString& message, const QString& title, std::function<void()> then = {})
    {
        // Deferred by a zero delay to the event loop, then held by whenIdle until the text
        // transfer is idle, so the alert cannot take the paste keystroke; then runs only after the
        // alert has been shown.
        Platform::current().scheduler().after(0.0, [message, title, then = std::move(then)] {
            TransferTextController::shared().whenIdle([message, title, then] {
                DialogHelpers::showAlert(title, message);
                if (then) {
                    then();
                }
            });
        });
    }

    QPointer<MicViewController> m_window;
};

// The road with its two sides, a child of the main window.
class PhoneRoad : public QObject
{
public:
    // The window is the Qt parent, so the road and everything it owns are deleted with the window.
    // m_service and m_window are declared before m_road, so both exist when the microphone takes
    // references to them.
    explicit PhoneRoad(MicViewController& window)
        : QObject(&window), m_service(WirelessClient::shared()), m_window(window), m_road(m_service, m_window, this)
    {
        // The name is what roadOf searches for; without it each lookup would miss and a new road
        // would be created on every hook call.
        setObjectName(objectNameOfRoad());
    }
    // Found by name: the class has no meta-object of its own, so findChild<PhoneRoad*> would take any child.
    static QString objectNameOfRoad() { return QStringLiteral("quillmarshPhoneRoad"); }
    PhoneMicrophone& road() { return m_road; }

private:
    ClientService m_service;
    WindowSide m_window;
    PhoneMicrophone m_road;
};

// The only place a road is created; with no main window it logs and answers null, and the hook
// then does nothing.
PhoneMicrophone* roadOfMainWindow()
{
    MicViewController* window = MicViewController::shared();
    if (!window) {
        LOG_WARNING(QStringLiteral("No main window for the phone microphone"));
        return nullptr;
    }
    if (PhoneMicrophone* road = PhoneMicrophoneHooks::roadOf(*window)) {
        return road;
    }
    // Not leaked: the window, as its parent, owns and deletes it.
    return &(new PhoneRoad(*window))->road();
}

} // namespace

namespace PhoneMicrophoneHooks {

PhoneMicrophone* roadOf(const MicViewController& window)
{
    // The cast depends on the name: only a PhoneRoad is given this name, and only direct children
    // of the window are searched.
    auto* road =
        static_cast<PhoneRoad*>(window.findChild<QObject*>(PhoneRoad::objectNameOfRoad(), Qt::FindDirectChildrenOnly));
    return road ? &road->road() : nullptr;
}

std::unique_ptr<PhoneService> makePhoneService(WirelessClient& client)
{
    return std::make_unique<ClientService>(client);
}

void install(MainWindowHooks& hooks)
{
    // Creates the road on first use, so the first re-registration also builds the microphone and
    // its poller.
    hooks.reRegisterDestination = [](MainWindowHooks::ReRegistration trigger) {
        if (PhoneMicrophone* road = roadOfMainWindow()) {
            road->reRegisterDestination(trigger);
        }
    };
    // Also creates the road if there is none yet, so a deregistration asked for before any
    // registration still reaches a poller.
    hooks.deregisterDestination = [](std::function<void()> completion) {
        if (PhoneMicrophone* road = roadOfMainWindow()) {
            road->deregisterDestination(std::move(completion));
        }
    };
    hooks.phoneWordsPending = [] {
        MicViewController* window = MicViewController::shared();
        PhoneMicrophone* road = window ? roadOf(*window) : nullptr;
        // Words are pending when the current dictation waits for its text or earlier web-socket
        // dictations still await their final text. With no window or no road the answer is false,
        // and this check never creates a road.
        return road && (road->state() == PhoneMicrophone::State::waitingForText || road->earlierCount() > 0);
    };
    hooks.releasePhoneDictation = [] {
        MicViewController* window = MicViewController::shared();
        // Uses roadOf rather than roadOfMainWindow, so ending the program never creates a road
        // just to release it.
        if (PhoneMicrophone* road = window ? roadOf(*window) : nullptr) {
            road->releaseForQuit();
        }
    };
}

} // namespace PhoneMicrophoneHooks
