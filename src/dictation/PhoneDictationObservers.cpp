#include <algorithm>

#include "core/Log.h"
#include "dictation/PhoneDictationFollower.h"
#include "dictation/PhoneDictationObserverDelegate.h"
#include "microphones/WirelessWebsocketHelper.h"
#include "platform/Platform.h"

// The observers of the web-socket way: the one of the followed dictation, and those of earlier dictations whose
// final text is still awaited while the phone dictates the next one.

namespace {

Scheduler& scheduler()
{
    return Platform::current().scheduler();
}

} // namespace

void PhoneDictationFollower::onObserverKey(const EventCodable& event)
{
    LOG_INFO(QStringLiteral("Received the observerKey event"));
    if (m_state != State::following || m_way != Way::websocket) {
        LOG_INFO(QStringLiteral("No phone dictation over the web socket is followed; the observer key is ignored"));
        return;
    }
    const QString key = event.statsAsProperties.tObserverKey.value_or(QString());
    if (key.isEmpty()) {
        LOG_ERROR(QStringLiteral("Unable to get tObserverKey. Can't connect to websocket"));
        endDictation(EndReason::missingObserverKey);
        return;
    }
    if (m_observerOpened) {
        // The key of a start that was refused as "in progress" names another dictation: following it would drop
        // the words of the one on screen.
        LOG_INFO(QStringLiteral("An observer is already open for the followed dictation; the new key is ignored"));
        return;
    }
    m_observerDelegate = std::make_unique<ObserverDelegate>(*this, m_dictationSerial);
    m_observer = m_service.makeObserver(*m_observerDelegate);
    LOG_INFO(QStringLiteral("Opening Wireless Websocket observer"));
    m_observerOpened = true;
    m_observer->start(key);
}

// --- earlier web-socket dictations ---

void PhoneDictationFollower::detachEarlier()
{
    LOG_INFO(QStringLiteral("The phone starts its next dictation; the final text of the previous one is still "
                            "awaited"));
    if (m_observer) {
        auto earlier = std::make_unique<Earlier>();
        earlier->serial = m_dictationSerial;
        earlier->target = m_target;
        earlier->delegate = std::move(m_observerDelegate);
        earlier->observer = std::move(m_observer);
        earlier->textSoFar = textSoFar();
        armEarlierGuard(*earlier);
        m_earlier.push_back(std::move(earlier));
    }
    scheduler().cancel(m_guard);
    m_guard = 0;
    m_observerOpened = false;
    m_state = State::idle;
    m_way = Way::none;
    // Its target and its text belong to it now; the next dictation starts with its own.
    m_lastText.clear();
    m_typedText.clear();
    m_target.reset();
}

PhoneDictationFollower::Earlier* PhoneDictationFollower::earlierOf(quint64 serial)
{
    for (const auto& earlier : m_earlier) {
        if (earlier->serial == serial) {
            return earlier.get();
        }
    }
    return nullptr;
}

void PhoneDictationFollower::dropEarlier(quint64 serial)
{
    const auto found = std::find_if(m_earlier.begin(), m_earlier.end(),
                                    [serial](const auto& earlier) { return earlier->serial == serial; });
    if (found == m_earlier.end()) {
        return;
    }
    std::shared_ptr<Earlier> earlier(std::move(*found));
    m_earlier.erase(found);
    scheduler().cancel(earlier->guard);
    earlier->observer->stop();
    // Dropped later: this may run inside one of the observer's own reports.
    scheduler().after(0.0, [earlier] {});
}

void PhoneDictationFollower::armEarlierGuard(Earlier& earlier)
{
    scheduler().cancel(earlier.guard);
    const quint64 serial = earlier.serial;
    earlier.guard = scheduler().after(
        silenceLimit,
        [this, serial] {
            Earlier* found = earlierOf(serial);
            if (!found) {
                return;
            }
            found->guard = 0;
            const QString text = found->textSoFar + found->stablePieces;
            const std::optional<Workspace::Application> target = found->target;
            LOG_WARNING(QStringLiteral("The final text of an earlier phone dictation never came"));
            dropEarlier(serial);
            m_window.keepEarlierText(text, WirelessWebsocketHelper::lostConnectionMessage, target, false);
        },
        this);
}

// --- the observer's reports ---

void PhoneDictationFollower::observerText(quint64 serial, const Dictation& dictationObject)
{
    const QString text = dictationObject.data ? dictationObject.data->text.value_or(QString()) : QString();
    if (serial == m_dictationSerial && (m_state == State::following || m_state == State::waitingForText)) {
        heard();
        if (dictationObject.data && dictationObject.data->kind == QStringLiteral("STABLETEXT")) {
            // Only Direct Text asks for stable pieces, and the window types each one as it comes.
            m_typedText += text;
        } else if (!text.isEmpty()) {
            m_lastText = text;
        }
        m_window.onTextReceived(dictationObject);
        return;
    }
    if (Earlier* earlier = earlierOf(serial)) {
        // The preview and the Direct Text belong to the dictation that runs now: the words are kept for the end.
        if (dictationObject.data && dictationObject.data->kind == QStringLiteral("STABLETEXT")) {
            earlier->stablePieces += text;
        } else if (!text.isEmpty()) {
            earlier->textSoFar = text;
        }
        armEarlierGuard(*earlier);
    }
}

void PhoneDictationFollower::observerFinal(quint64 serial, const Dictation& dictationObject)
{
    if (serial == m_dictationSerial && (m_state == State::following || m_state == State::waitingForText)) {
        const Dictation record = dictationObject;
        const std::optional<Workspace::Application> target = deliveryTarget();
        endDictation(EndReason::finalText);
        m_window.onFinalTextReceived(record, target);
        return;
    }
    if (Earlier* earlier = earlierOf(serial)) {
        Dictation record = dictationObject;
        if (!earlier->stablePieces.isEmpty() && record.data) {
            // The pieces after the key release were not typed: they go with the last one.
            const QString last = record.data->substitutedText.value_or(record.data->text.value_or(QString()));
            record.data->substitutedText = earlier->stablePieces + last;
        }
        const std::optional<Workspace::Application> target = earlier->target;
        dropEarlier(serial);
        m_window.onEarlierFinalTextReceived(record, target);
    }
}

void PhoneDictationFollower::observerError(quint64 serial, bool alertUser, const QString& displayMessage,
                                           bool forceLogout)
{
    if (serial == m_dictationSerial && (m_state == State::following || m_state == State::waitingForText)) {
        const QString text = textSoFar();
        const std::optional<Workspace::Application> target = deliveryTarget();
        endDictation(EndReason::observerEnded);
        // The window delivers what was recognised so far, then tells the user (and signs out when asked).
        m_window.onWSError(alertUser, displayMessage, forceLogout, text, target);
        return;
    }
    if (Earlier* earlier = earlierOf(serial)) {
        const QString text = earlier->textSoFar + earlier->stablePieces;
        const std::optional<Workspace::Application> target = earlier->target;
        dropEarlier(serial);
        m_window.keepEarlierText(text, displayMessage, target, forceLogout);
    }
}
