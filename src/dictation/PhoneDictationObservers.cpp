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
        earlier->dictation = m_dictation;
        earlier->delegate = std::move(m_observerDelegate);
        earlier->observer = std::move(m_observer);
        earlier->textSoFar = textSoFar();
        armEarlierGuard(*earlier);
        m_earlier.push_back(std::move(earlier));
    } else {
        // Its observer never opened, so nothing of it was heard, nor will be: it ends here, and nothing waits
        // behind it.
        m_window.finish(m_dictation);
    }
    scheduler().cancel(m_guard);
    m_guard = 0;
    m_observerOpened = false;
    m_state = State::idle;
    m_way = Way::none;
    // Its destination and its text belong to it now; the next dictation starts with its own.
    m_lastText.clear();
    m_typedText.clear();
    m_dictation = 0;
    // No event of it is awaited any more: this ends its following as much as its final text would.
    if (m_endHandler) {
        m_endHandler();
    }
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
            const QString text = found->textSoFar;
            const DictationId dictation = found->dictation;
            LOG_WARNING(QStringLiteral("The final text of an earlier phone dictation never came"));
            dropEarlier(serial);
            m_window.keepEarlierText(dictation, text, WirelessWebsocketHelper::lostConnectionMessage, false);
        },
        this);
}

// --- the observer's reports ---

bool PhoneDictationFollower::observerGoesToScratchPad(quint64 serial) const
{
    if (serial == m_dictationSerial) {
        return m_window.goesToScratchPad(m_dictation);
    }
    for (const auto& earlier : m_earlier) {
        if (earlier->serial == serial) {
            return m_window.goesToScratchPad(earlier->dictation);
        }
    }
    return false;
}

void PhoneDictationFollower::observerText(quint64 serial, const Dictation& dictationObject)
{
    const QString text = dictationObject.data ? dictationObject.data->text.value_or(QString()) : QString();
    const bool piece = dictationObject.data && dictationObject.data->kind == QStringLiteral("STABLETEXT");
    if (serial == m_dictationSerial && (m_state == State::following || m_state == State::waitingForText)) {
        heard();
        if (piece) {
            // Only Direct Text asks for stable pieces, and each one is typed as it comes.
            m_typedText += text;
        } else if (!text.isEmpty()) {
            m_lastText = text;
            m_window.noteText(m_dictation, text);
        }
        m_window.onDictationText(m_dictation, dictationObject);
        return;
    }
    if (Earlier* earlier = earlierOf(serial)) {
        // The preview belongs to the dictation that runs now; a piece is still typed, into its own window.
        if (piece) {
            if (!text.isEmpty()) {
                m_window.deliverPiece(earlier->dictation, text);
            }
        } else if (!text.isEmpty()) {
            earlier->textSoFar = text;
            m_window.noteText(earlier->dictation, text);
        }
        armEarlierGuard(*earlier);
    }
}

void PhoneDictationFollower::observerFinal(quint64 serial, const Dictation& dictationObject)
{
    if (serial == m_dictationSerial && (m_state == State::following || m_state == State::waitingForText)) {
        const Dictation record = dictationObject;
        const DictationId dictation = m_dictation;
        endDictation(EndReason::finalText);
        m_window.onDictationFinalText(dictation, record);
        return;
    }
    if (Earlier* earlier = earlierOf(serial)) {
        // Only its words go, to its own destination: the looks belong to the dictation that runs now.
        const Dictation record = dictationObject;
        const DictationId dictation = earlier->dictation;
        dropEarlier(serial);
        m_window.onDictationFinalText(dictation, record);
    }
}

void PhoneDictationFollower::observerError(quint64 serial, bool alertUser, const QString& displayMessage,
                                           bool forceLogout)
{
    if (serial == m_dictationSerial && (m_state == State::following || m_state == State::waitingForText)) {
        const QString text = textSoFar();
        const DictationId dictation = m_dictation;
        endDictation(EndReason::observerEnded);
        // What was recognised so far goes where the dictation started, then the user is told (and signed out
        // when asked).
        m_window.onWSError(dictation, text, alertUser, displayMessage, forceLogout);
        return;
    }
    if (Earlier* earlier = earlierOf(serial)) {
        const QString text = earlier->textSoFar;
        const DictationId dictation = earlier->dictation;
        dropEarlier(serial);
        m_window.keepEarlierText(dictation, text, displayMessage, forceLogout);
    }
}
