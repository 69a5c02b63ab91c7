#include "dictation/PhoneDictationFollower.h"
#include "dictation/PhoneDictationObserverDelegate.h"

#include <QStringList>
#include <utility>

#include "core/AppStateManager.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/SettingsKeys.h"
#include "core/SupportedMobileMicrophones.h"
#include "microphones/WirelessWebsocketHelper.h"
#include "platform/Platform.h"

const QString PhoneDictationFollower::busyMessage = QStringLiteral("Dictation in progress. Please wait until finished");
const QString PhoneDictationFollower::finalizingTitle =
    QStringLiteral("Scratchpad - Finalizing Dictation. Please Wait");
const QString PhoneDictationFollower::endedEarlyMessage =
    QStringLiteral("The phone dictation was ended before its final text arrived. Recognized text has been copied to "
                   "the clipboard");
const QString PhoneDictationFollower::revisedMessage =
    QStringLiteral("The final text changed words that Direct Text had already typed, so nothing more was typed. The "
                   "whole final text has been copied to the clipboard");
const QString PhoneDictationFollower::notFollowedTitle = QStringLiteral("Phone Dictation Error");
const QString PhoneDictationFollower::notFollowedMessage =
    QStringLiteral("This phone dictation could not be followed: the speech service did not start it for this "
                   "computer. Nothing of it will be pasted here. Please dictate it again.");

namespace {

Scheduler& scheduler()
{
    return Platform::current().scheduler();
}

DictationModes currentMode()
{
    return Defaults::get(SettingsKeys::dictationMode);
}

QString endReasonText(PhoneDictationFollower::EndReason reason)
{
    using R = PhoneDictationFollower::EndReason;
    switch (reason) {
    case R::finalText:
        return QStringLiteral("final text received");
    case R::finalTextRevised:
        return QStringLiteral("final text received, revising what Direct Text typed");
    case R::factoryFailure:
        return QStringLiteral("the dictation factory gave no dictation address");
    case R::missingObserverKey:
        return QStringLiteral("no observer key");
    case R::observerEnded:
        return QStringLiteral("the observer ended");
    case R::modeChange:
        return QStringLiteral("the recording mode changed to the local one");
    case R::signOut:
        return QStringLiteral("sign-out");
    case R::silence:
        return QStringLiteral("nothing was heard of it for a long time");
    }
    return {};
}

} // namespace

PhoneDictationFollower::PhoneDictationFollower(PhoneService& service, PhoneWindow& window, QObject* parent)
    : QObject(parent), m_service(service), m_window(window)
{
}

PhoneDictationFollower::~PhoneDictationFollower()
{
    if (Platform::isInstalled()) {
        scheduler().cancel(m_textTimer);
        scheduler().cancel(m_guard);
        scheduler().cancel(m_finalRetry);
        scheduler().cancel(m_factoryRetry);
        for (const auto& earlier : m_earlier) {
            scheduler().cancel(earlier->guard);
        }
    }
    if (m_observer) {
        m_observer->stop();
    }
    for (const auto& earlier : m_earlier) {
        earlier->observer->stop();
    }
}

void PhoneDictationFollower::startFollowing(const EventCodable& event, std::optional<bool> registeredWebsocket)
{
    if (m_state == State::waitingForText && m_way == Way::websocket) {
        // The key of the dictation on screen went up; its final text still comes through its own observer, and the
        // phone may start the next one right away.
        detachEarlier();
    }
    if (m_state == State::following || m_state == State::waitingForText) {
        m_window.showPopupMessage(busyMessage);
        return;
    }
    const QString audioURL = event.statsAsProperties.AudioURL.value_or(QString());
    if (audioURL.isEmpty()) {
        m_window.showAlert(QStringLiteral("Error"),
                           QStringLiteral("No wireless mic audio URL received. Can't continue"));
        return;
    }
    m_window.rememberTarget();
    const QStringList nameAndVersion =
        AppStateManager::splitNameAndVersion(event.statsAsProperties.microphone.value_or(QString()));
    LOG_DEBUG(QStringLiteral("Getting enum value for: ") + nameAndVersion.value(0));
    AppStateManager::currentMobileMic =
        supportedMobileMicrophonesFromRaw(nameAndVersion.value(0)).value_or(SupportedMobileMicrophones::none);
    AppStateManager::mobileMicVersion = nameAndVersion.value(1);

    // The phone chose its way by the registration it saw; the setting counts from the registration that carries it.
    const bool websocket =
        registeredWebsocket.value_or(Defaults::get(SettingsKeys::useWebsockets)) &&
        AppStateManager::currentMobileMic != SupportedMobileMicrophones::zEduWirelesMicrophoneAndroid;
    ++m_dictationSerial;
    m_state = State::following;
    m_way = websocket ? Way::websocket : Way::http;
    m_dictatingURL.clear();
    m_observerOpened = false;
    m_textRequestInFlight = false;
    m_finalRequested = false;
    m_typedText.clear();
    m_lastText.clear();

    LOG_INFO(QStringLiteral("Starting wireless dictation"));
    m_window.holdDisplaySleep(QStringLiteral("Starting wireless recording"));
    m_service.updateLastActivity();
    m_window.setMicButtonState(currentMode(), MicButtonState::recording);
    m_window.openOutputWindows();
    // Decided once, now that the pad is open if every text goes there: all its words go where it starts.
    m_dictation = m_window.beginDictation();
    m_window.setBusy(true);
    heard();
    if (websocket) {
        // The text comes once the phone's observer-key event has opened the observer.
        return;
    }
    requestDictation(audioURL, 0);
}

void PhoneDictationFollower::requestDictation(const QString& audioURL, int attempt)
{
    const quint64 serial = m_dictationSerial;
    QPointer<PhoneDictationFollower> self(this);
    m_service.dictationsFactory(audioURL, [this, self, serial, audioURL, attempt](const std::optional<QString>& url,
                                                                                  const WirelessResult& result) {
        if (!self || serial != m_dictationSerial || !active()) {
            return;
        }
        if (!url || url->isEmpty()) {
            if (attempt < factoryRetries) {
                LOG_WARNING(QStringLiteral("The dictation factory request failed (status %1); asking again in %2 s")
                                .arg(result.status)
                                .arg(factoryRetryDelay));
                m_factoryRetry = scheduler().after(
                    factoryRetryDelay,
                    [this, serial, audioURL, attempt] {
                        m_factoryRetry = 0;
                        if (serial == m_dictationSerial && active()) {
                            requestDictation(audioURL, attempt + 1);
                        }
                    },
                    this);
                return;
            }
            endDictation(EndReason::factoryFailure);
            return;
        }
        m_dictatingURL = *url;
        scheduler().cancel(m_textTimer);
        m_textTimer = scheduler().every(
            textPollInterval, [this] { tickText(); }, this);
    });
}

void PhoneDictationFollower::stopFollowing()
{
    LOG_INFO(QStringLiteral("In stop wireless recording"));
    LOG_INFO(QStringLiteral("Re-enabling screen sleep"));
    m_window.releaseDisplaySleep();
    m_state = State::waitingForText;
    // From now on a quit waits for its words.
    m_window.released(m_dictation);
    m_window.setMicButtonState(currentMode(), MicButtonState::waitingForText);
    m_window.setScratchpadTitle(finalizingTitle);
    if (m_way == Way::websocket) {
        LOG_INFO(QStringLiteral("Wireless Dictation in progress. Let's stop it"));
    }
}

void PhoneDictationFollower::tickText()
{
    if (m_state == State::idle || m_state == State::ended || m_dictatingURL.isEmpty() || m_finalRequested) {
        return;
    }
    if (m_textRequestInFlight) {
        return;
    }
    m_textRequestInFlight = true;
    const quint64 serial = m_dictationSerial;
    QPointer<PhoneDictationFollower> self(this);
    m_service.getHypothesisText(
        m_dictatingURL, [this, self, serial](const QString& text, bool done, const WirelessResult& result) {
            if (!self || serial != m_dictationSerial) {
                return;
            }
            m_textRequestInFlight = false;
            if ((m_state != State::following && m_state != State::waitingForText) || m_finalRequested) {
                return;
            }
            if (result.noReply || !result.success) {
                // An empty text that is not done: the next tick asks again, so one failed request loses nothing.
                LOG_WARNING(QStringLiteral("A text request of the phone dictation failed (status %1); polling on")
                                .arg(result.status));
                return;
            }
            if (done) {
                heard();
                LOG_INFO(QStringLiteral("We have the zedu done command. Calling getFinalHypothesisText"));
                requestFinalText();
                return;
            }
            if (text.isEmpty() || text == m_lastText) {
                return;
            }
            m_lastText = text;
            heard();
            m_window.noteText(m_dictation, text);
            if (typesDirectText()) {
                const QString tail = directTextTail(m_typedText, text);
                if (tail.isEmpty()) {
                    return;
                }
                m_typedText += tail;
                m_window.onDictationText(m_dictation, textRecord(tail, false));
                return;
            }
            m_window.onDictationText(m_dictation, textRecord(text, false));
        });
}

void PhoneDictationFollower::requestFinalText()
{
    m_finalRequested = true;
    scheduler().cancel(m_textTimer);
    m_textTimer = 0;
    m_finalRetry = 0;
    LOG_INFO(QStringLiteral("Requesting final hypothesis text"));
    const quint64 serial = m_dictationSerial;
    // The follower's own address: a re-registration in between cannot take it away.
    const QString url = m_dictatingURL;
    QPointer<PhoneDictationFollower> self(this);
    m_service.getSubstitutedText(url, [this, self, serial](const QString& text, bool, const WirelessResult& result) {
        if (!self || serial != m_dictationSerial || (m_state != State::following && m_state != State::waitingForText)) {
            return;
        }
        if (result.noReply || !result.success) {
            // The service said the dictation is done: its final text is there to be fetched again.
            LOG_WARNING(QStringLiteral("The final text request failed (status %1); asking again").arg(result.status));
            m_finalRetry = scheduler().after(
                textPollInterval,
                [this, serial] {
                    if (serial == m_dictationSerial && m_finalRequested &&
                        (m_state == State::following || m_state == State::waitingForText)) {
                        requestFinalText();
                    }
                },
                this);
            return;
        }
        deliverFinal(text);
    });
}

void PhoneDictationFollower::deliverFinal(const QString& text)
{
    LOG_INFO(QStringLiteral("Wrapping up Wireless Mic Dictation"));
    QString finalText = text;
    const DictationId dictation = m_dictation;
    if (typesDirectText()) {
        if (!text.startsWith(m_typedText)) {
            // Typed text cannot be taken back: nothing more is typed, and the final text is not lost.
            LOG_INFO(QStringLiteral("The final text revises what Direct Text typed; it goes to the clipboard"));
            endDictation(EndReason::finalTextRevised);
            m_window.finishWithClipboardText(dictation, text, revisedMessage);
            return;
        }
        // What Direct Text typed stays typed; only what the final text adds is typed.
        finalText = directTextTail(m_typedText, text);
    }
    const Dictation record = textRecord(finalText, true);
    endDictation(EndReason::finalText);
    m_window.onDictationFinalText(dictation, record);
}

bool PhoneDictationFollower::typesDirectText() const
{
    return m_window.typesPieces(m_dictation);
}

QString PhoneDictationFollower::textSoFar() const
{
    if (m_typedText.isEmpty()) {
        return m_lastText;
    }
    // Typed text stays where it was typed; only what was not typed yet is left to deliver.
    return directTextTail(m_typedText, m_lastText);
}

QString PhoneDictationFollower::directTextTail(const QString& typed, const QString& text)
{
    if (!text.startsWith(typed)) {
        return {};
    }
    return text.mid(typed.size());
}

Dictation PhoneDictationFollower::textRecord(const QString& text, bool done)
{
    Dictation record;
    record.method = QStringLiteral("TEXT");
    DataObject data;
    data.kind = QStringLiteral("HYPOTHESISTEXT");
    data.textDone = done;
    data.text = text;
    if (done) {
        data.substitutedText = text;
    }
    record.data = data;
    return record;
}

void PhoneDictationFollower::heard()
{
    scheduler().cancel(m_guard);
    const quint64 serial = m_dictationSerial;
    m_guard = scheduler().after(
        silenceLimit,
        [this, serial] {
            m_guard = 0;
            if (serial == m_dictationSerial) {
                LOG_WARNING(QStringLiteral("Nothing was heard of the phone dictation for %1 s; ending it with what it "
                                           "recognised")
                                .arg(silenceLimit));
                endDictation(EndReason::silence);
            }
        },
        this);
}

void PhoneDictationFollower::endDictation(EndReason reason)
{
    if (m_state != State::following && m_state != State::waitingForText) {
        return;
    }
    LOG_INFO(QStringLiteral("Phone dictation ended: ") + endReasonText(reason));
    m_state = State::ended;
    m_lastEndReason = reason;
    scheduler().cancel(m_textTimer);
    m_textTimer = 0;
    scheduler().cancel(m_guard);
    m_guard = 0;
    scheduler().cancel(m_finalRetry);
    m_finalRetry = 0;
    m_textRequestInFlight = false;
    if (m_observer) {
        // Dropped later: this may run inside one of the observer's own reports.
        std::shared_ptr<PhoneObserver> observer(std::move(m_observer));
        std::shared_ptr<ObserverDelegate> delegate(std::move(m_observerDelegate));
        observer->stop();
        scheduler().after(0.0, [observer, delegate] {});
    }
    m_observerOpened = false;
    if (m_way == Way::http && !m_dictatingURL.isEmpty()) {
        const QString url = std::exchange(m_dictatingURL, QString());
        PhoneService& service = m_service;
        m_service.deregisterObserver(url, [&service, url](const WirelessResult&) {
            LOG_INFO(QStringLiteral("Deregistering Wireless Mic Dictation"));
            const QStringList parts = url.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            if (parts.isEmpty()) {
                LOG_INFO(QStringLiteral("Unable to update dictation product info as we don't have the dictation ID"));
                return;
            }
            service.updateDictationProductDetails(parts.last());
        });
    }
    m_dictatingURL.clear();
    scheduler().cancel(m_factoryRetry);
    m_factoryRetry = 0;
    m_window.releaseDisplaySleep();
    m_window.setBusy(false);
    m_window.zeroLevels();
    // Whatever ended it, its words are on their way to its destination now (a quit waits for them).
    m_window.released(m_dictation);
    const bool recognised = !m_lastText.isEmpty() || !m_typedText.isEmpty();
    const QString text = textSoFar();
    switch (reason) {
    case EndReason::finalText:
    case EndReason::finalTextRevised:
        // The final text's own handling shows the idle look and closes the preview after showing the text.
        break;
    case EndReason::observerEnded:
        // The observer's error report follows, and the window's handling of it delivers the text so far.
        break;
    case EndReason::silence:
        // What was recognised so far goes where the dictation started, and the user is told the connection was
        // lost.
        m_window.onWSError(m_dictation, text, true, WirelessWebsocketHelper::lostConnectionMessage, false);
        break;
    case EndReason::modeChange:
    case EndReason::signOut:
        if (recognised) {
            // A sign-out tells the user itself; the words go to their destination first either way.
            const bool modeChange = reason == EndReason::modeChange;
            m_window.onWSError(m_dictation, text, modeChange, modeChange ? endedEarlyMessage : QString(), false);
            break;
        }
        m_window.finish(m_dictation);
        m_window.setMicButtonState(currentMode(), MicButtonState::idle);
        m_window.closePreview();
        break;
    case EndReason::factoryFailure:
        // Nothing was recognised here, but the phone recorded it: the user must know that it was not followed.
        m_window.finish(m_dictation);
        m_window.setMicButtonState(currentMode(), MicButtonState::idle);
        m_window.closePreview();
        // Shown from the event loop, not from inside the service's report.
        scheduler().after(
            0.0, [this] { m_window.showAlert(notFollowedTitle, notFollowedMessage); }, this);
        break;
    case EndReason::missingObserverKey:
        // Nothing was recognised: nothing is lost.
        m_window.finish(m_dictation);
        m_window.setMicButtonState(currentMode(), MicButtonState::idle);
        m_window.closePreview();
        break;
    }
    if (m_endHandler) {
        m_endHandler();
    }
}
