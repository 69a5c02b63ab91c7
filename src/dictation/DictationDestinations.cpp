#include "dictation/DictationDestinations.h"

#include <utility>

#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/SettingsKeys.h"
#include "core/UserFunctionHelper.h"
#include "dictation/Dictation.h"
#include "dictation/PreviewWindowController.h"
#include "dictation/ScratchPadController.h"
#include "dictation/TransferTextController.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"

const QString DictationDestinations::padGoneMessage =
    QStringLiteral("The scratch pad was closed: the dictated text is on the clipboard");

namespace {

// The final record of a text, as the pad takes a final result.
Dictation finalRecord(const QString& text)
{
    Dictation record;
    record.method = QStringLiteral("TEXT");
    DataObject data;
    data.kind = QStringLiteral("HYPOTHESISTEXT");
    data.textDone = true;
    data.text = text;
    data.substitutedText = text;
    record.data = data;
    return record;
}

// A paste is going out, waits for its turn, or pieces wait for their window's focus.
bool pastesUnderWay()
{
    const TransferTextController& transfer = TransferTextController::shared();
    return transfer.isDelivering() || transfer.queuedDeliveries() > 0;
}

} // namespace

DictationDestinations::DictationDestinations(Window window) : m_window(std::move(window)) {}

DictationDestinations::~DictationDestinations()
{
    Platform::current().scheduler().cancel(m_pieceOrderTimer);
}

std::optional<DictationDestination> DictationDestinations::openPadDestination()
{
    ScratchPadController* pad = m_window.openPad ? m_window.openPad() : nullptr;
    if (!pad) {
        return std::nullopt;
    }
    if (pad != m_lastPad) {
        // Another opening: words meant for the one before never go into this one.
        m_lastPad = pad;
        ++m_padOpenings;
    }
    return DictationDestination::scratchPad(pad, pad, m_padOpenings);
}

DictationId DictationDestinations::begin()
{
    if (const std::optional<DictationDestination> pad = openPadDestination()) {
        return begin(*pad);
    }
    return begin(DictationDestination::application(TransferTextController::shared().lastFocusedApplication()));
}

DictationId DictationDestinations::begin(const DictationDestination& destination)
{
    const DictationId dictation = ++m_next;
    Entry entry;
    entry.destination = destination;
    // Decided now, once: a pad opening later does not make its partial texts a preview, nor the hypothesis pieces.
    entry.typesPieces = !destination.isScratchPad() && m_window.directTextInEffect && m_window.directTextInEffect();
    entry.asksForPieces = !destination.isScratchPad() && Defaults::get(SettingsKeys::useDirectText);
    m_entries[dictation] = std::move(entry);
    m_onScreen = dictation;
    if (destination.isScratchPad()) {
        LOG_INFO(QStringLiteral("Dictation %1 goes to the scratch pad").arg(dictation));
    } else {
        LOG_INFO(QStringLiteral("Dictation %1 goes to ").arg(dictation) +
                 (destination.window() ? destination.window()->name : QStringLiteral("no window")));
    }
    forgetOldest();
    return dictation;
}

std::optional<DictationDestination> DictationDestinations::destinationOf(DictationId dictation) const
{
    const Entry* entry = entryOf(dictation);
    return entry ? std::optional<DictationDestination>(entry->destination) : std::nullopt;
}

ScratchPadController* DictationDestinations::padOf(DictationId dictation) const
{
    const Entry* entry = entryOf(dictation);
    return entry ? livePad(entry->destination) : nullptr;
}

bool DictationDestinations::sameDestination(DictationId first, DictationId second) const
{
    const Entry* a = entryOf(first);
    const Entry* b = entryOf(second);
    // A dictation not known here (it ended long ago) cannot be told apart: keep the order.
    return !a || !b || a->destination.sameAs(b->destination);
}

bool DictationDestinations::typesPieces(DictationId dictation) const
{
    const Entry* entry = entryOf(dictation);
    return entry && entry->typesPieces;
}

bool DictationDestinations::asksForPieces(DictationId dictation) const
{
    const Entry* entry = entryOf(dictation);
    return entry && entry->asksForPieces;
}

void DictationDestinations::followFrontmost()
{
    if (!Defaults::get(SettingsKeys::pollForLastTarget)) {
        return;
    }
    Entry* entry = entryOf(m_onScreen);
    const std::optional<Workspace::Application> remembered = TransferTextController::shared().lastFocusedApplication();
    // Only while the user still dictates it: a dictation whose recording has ended (the one before, when the next
    // one's first tick comes before it is registered) keeps where it was going.
    if (!entry || entry->released || entry->finished || entry->destination.isScratchPad() || !remembered) {
        return;
    }
    entry->destination.moveToWindow(*remembered);
}

void DictationDestinations::noteText(DictationId dictation, const QString& textSoFar)
{
    Entry* entry = entryOf(dictation);
    if (entry && !entry->finished && !textSoFar.isEmpty()) {
        entry->words = textSoFar;
    }
}

void DictationDestinations::noteFinalText(DictationId dictation, const QString& text)
{
    Entry* entry = entryOf(dictation);
    if (entry && !entry->finished) {
        entry->finalText = text;
        if (!entry->typesPieces) {
            entry->words = text;
        }
    }
}

QString DictationDestinations::wordsOf(DictationId dictation) const
{
    const Entry* entry = entryOf(dictation);
    return entry ? entry->words : QString();
}

void DictationDestinations::released(DictationId dictation)
{
    if (Entry* entry = entryOf(dictation)) {
        entry->released = true;
    }
}

bool DictationDestinations::wordsPending() const
{
    for (const auto& [id, entry] : m_entries) {
        if ((entry.released && !entry.finished) || !entry.heldPieces.isEmpty()) {
            return true;
        }
    }
    return pastesUnderWay();
}

bool DictationDestinations::finalTextOnItsWay() const
{
    for (const auto& [id, entry] : m_entries) {
        if (entry.finalText && !entry.finished) {
            return true;
        }
    }
    return pastesUnderWay();
}

void DictationDestinations::keepPendingWords()
{
    TransferTextController& transfer = TransferTextController::shared();
    QStringList kept;
    const auto keep = [&kept](const QString& text) {
        if (!text.trimmed().isEmpty()) {
            kept.append(text.trimmed());
        }
    };
    // What an alert gave up to the clipboard earlier is the user's to paste still: it stays, first.
    if (const std::optional<QString> givenUp = transfer.givenUpOnClipboard()) {
        keep(*givenUp);
    }
    // Pastes that never went out (behind a held key, queued, or waiting for their window) came from dictations that
    // ended before those still waiting for their words: they go next, so that the words stay in the order they were
    // spoken.
    std::map<DictationId, QString> piecesNotTyped;
    for (const TransferTextController::Undelivered& undelivered : transfer.takeUndelivered()) {
        keep(undelivered.text);
        if (undelivered.dictation != 0) {
            piecesNotTyped[undelivered.dictation] += undelivered.text;
        }
    }
    const bool history = Defaults::get(SettingsKeys::enableClipboardHistory);
    for (auto& [id, entry] : m_entries) {
        // Pieces still waiting for their turn: too late to type them.
        const QString held = std::exchange(entry.heldPieces, {}).join(QString());
        if (!entry.released || entry.finished) {
            // A dictation that ended has its history entry already, what it typed included.
            if (!held.trimmed().isEmpty()) {
                if (history && !entry.finished) {
                    UserFunctionHelper::addToClipboardHistory(held.trimmed());
                }
                kept.append(held.trimmed());
            }
            continue;
        }
        LOG_WARNING(QStringLiteral("The words of dictation %1 did not arrive in time; they are kept").arg(id));
        entry.finished = true;
        entry.typed.clear();
        // What of it did not reach its destination, once: a dictation that typed pieces has the rest of them in its
        // window already; for any other, the final text is its words, and the text so far only stands in for it.
        const QString owed =
            (entry.typesPieces ? held + entry.finalText.value_or(QString()) : entry.finalText.value_or(entry.words))
                .trimmed();
        // Its history entry: all of it that is not in its window, the pieces given up to the clipboard and those
        // that never went out included (they are on the clipboard already).
        const QString record =
            entry.typesPieces
                ? (transfer.piecesGivenUp(id) + piecesNotTyped[id] + held + entry.finalText.value_or(QString()))
                      .trimmed()
                : owed;
        if (history && !record.isEmpty() && !livePad(entry.destination)) {
            UserFunctionHelper::addToClipboardHistory(record);
        }
        if (owed.isEmpty()) {
            continue;
        }
        if (ScratchPadController* pad = livePad(entry.destination)) {
            pad->processText(finalRecord(owed));
            continue;
        }
        kept.append(owed);
    }
    if (kept.isEmpty()) {
        return;
    }
    // Too late for a paste: the words stay with the user, all of them on the clipboard at once (one copy each
    // would leave only the last).
    Platform::current().pasteboard().setText(kept.join(QLatin1Char(' ')));
    UserFunctionHelper::saveClipboardHistory();
}

void DictationDestinations::finish(DictationId dictation)
{
    if (Entry* entry = entryOf(dictation)) {
        entry->finished = true;
        entry->typed.clear();
    }
    releasePieces();
}

bool DictationDestinations::isFinished(DictationId dictation) const
{
    const Entry* entry = entryOf(dictation);
    return !entry || entry->finished;
}

void DictationDestinations::deliverPiece(DictationId dictation, const QString& piece)
{
    Entry* entry = entryOf(dictation);
    if (!entry || entry->finished || entry->destination.isScratchPad() || piece.isEmpty()) {
        return;
    }
    entry->typed += piece;
    if (!entry->heldPieces.isEmpty() || heldBack(dictation)) {
        // An earlier dictation's last words to this window are still to come: typed now, these would go in
        // before them.
        entry->heldPieces.append(piece);
        armPieceOrderLimit();
        return;
    }
    TransferTextController::shared().pastePieceInto(entry->destination.window(), piece, dictation);
}

void DictationDestinations::deliverFinal(DictationId dictation, const Dictation& message)
{
    Entry* entry = entryOf(dictation);
    if (!entry || entry->finished) {
        return;
    }
    const QString text = message.data ? message.data->substitutedText.value_or(QString()) : QString();
    if (entry->typesPieces) {
        finishTyping(*entry, dictation, text);
        return;
    }
    entry->finished = true;
    land(*entry, text, message);
    releasePieces();
}

void DictationDestinations::deliverTextSoFar(DictationId dictation, const QString& text)
{
    Entry* entry = entryOf(dictation);
    if (!entry || entry->finished) {
        return;
    }
    if (entry->typesPieces) {
        finishTyping(*entry, dictation, text);
        return;
    }
    entry->finished = true;
    releasePieces();
    if (text.isEmpty()) {
        return;
    }
    // In its pad it showed as it was recognised; taken as its final result, it stays once and the pad is ready for
    // the next dictation.
    land(*entry, text, finalRecord(text));
}

void DictationDestinations::finishTyping(Entry& entry, DictationId dictation, const QString& lastPiece)
{
    deliverPiece(dictation, lastPiece);
    // One clipboard-history entry per dictation: everything it typed, and nothing another one typed.
    if (Defaults::get(SettingsKeys::enableClipboardHistory)) {
        UserFunctionHelper::addToClipboardHistory(entry.typed);
    }
    entry.typed.clear();
    entry.finished = true;
    releasePieces();
}

bool DictationDestinations::heldBack(DictationId dictation) const
{
    const Entry* entry = entryOf(dictation);
    if (!entry) {
        return false;
    }
    for (const auto& [id, earlier] : m_entries) {
        if (id >= dictation) {
            break;
        }
        const bool wordsToCome = (!earlier.finished && !earlier.waitedOut) || !earlier.heldPieces.isEmpty();
        if (wordsToCome && earlier.destination.sameAs(entry->destination)) {
            return true;
        }
    }
    return false;
}

void DictationDestinations::releasePieces()
{
    bool waiting = false;
    for (auto& [id, entry] : m_entries) {
        if (entry.heldPieces.isEmpty()) {
            continue;
        }
        if (heldBack(id)) {
            waiting = true;
            continue;
        }
        const QStringList pieces = std::exchange(entry.heldPieces, {});
        for (const QString& piece : pieces) {
            TransferTextController::shared().pastePieceInto(entry.destination.window(), piece, id);
        }
    }
    if (!waiting) {
        Platform::current().scheduler().cancel(m_pieceOrderTimer);
        m_pieceOrderTimer = 0;
    }
}

void DictationDestinations::armPieceOrderLimit()
{
    if (m_pieceOrderTimer) {
        return;
    }
    m_pieceOrderTimer = Platform::current().scheduler().after(pieceOrderLimit, [this] {
        m_pieceOrderTimer = 0;
        // The dictations that still hold pieces back have said nothing for too long: the words waiting go out.
        for (const auto& [holder, waiting] : m_entries) {
            if (waiting.heldPieces.isEmpty()) {
                continue;
            }
            for (auto& [id, entry] : m_entries) {
                if (id < holder && !entry.finished && entry.destination.sameAs(waiting.destination)) {
                    LOG_WARNING(QStringLiteral("Dictation %1 kept later words waiting too long").arg(id));
                    entry.waitedOut = true;
                }
            }
        }
        releasePieces();
    });
}

void DictationDestinations::land(const Entry& entry, const QString& text, const Dictation& padRecord)
{
    if (!entry.destination.isScratchPad()) {
        TransferTextController::shared().pasteFinalInto(entry.destination.window(), text);
        return;
    }
    if (ScratchPadController* pad = livePad(entry.destination)) {
        pad->processText(padRecord);
        return;
    }
    keepOnClipboard(text);
}

DictationDestinations::Entry* DictationDestinations::entryOf(DictationId dictation)
{
    const auto found = m_entries.find(dictation);
    return found == m_entries.end() ? nullptr : &found->second;
}

const DictationDestinations::Entry* DictationDestinations::entryOf(DictationId dictation) const
{
    const auto found = m_entries.find(dictation);
    return found == m_entries.end() ? nullptr : &found->second;
}

ScratchPadController* DictationDestinations::livePad(const DictationDestination& destination) const
{
    ScratchPadController* pad = destination.pad();
    ScratchPadController* open = m_window.openPad ? m_window.openPad() : nullptr;
    return pad && pad == open && destination.padOpening() == m_padOpenings ? pad : nullptr;
}

void DictationDestinations::keepOnClipboard(const QString& text)
{
    LOG_INFO(QStringLiteral("The scratch pad of a dictation has closed; its words go to the clipboard"));
    if (text.isEmpty()) {
        return;
    }
    copyWithHistory(text);
    // A window of its own beside the microphone window, above the others: a toast is drawn inside its view, and the
    // microphone window is too narrow to hold one (it would be cut off unseen).
    DialogHelpers::showPopupMessage(m_window.messageView ? m_window.messageView() : nullptr, padGoneMessage,
                                    padGoneSeconds, padGoneWidth, padGoneHeight, padGoneFontSize);
}

void DictationDestinations::copyWithHistory(const QString& text)
{
    if (Defaults::get(SettingsKeys::enableClipboardHistory)) {
        UserFunctionHelper::addToClipboardHistory(text);
    }
    TransferTextController::shared().copyToClipboard(text);
}

void DictationDestinations::forgetOldest()
{
    while (m_entries.size() > maxKept) {
        m_entries.erase(m_entries.begin());
    }
}

void DictationDestinations::deliverPartial(DictationId dictation, const Dictation& message, const QString& text)
{
    const std::optional<DictationDestination> destination = destinationOf(dictation);
    if (destination && destination->isScratchPad()) {
        // Shown in its own pad only; a pad closed since gets its words at the end.
        if (ScratchPadController* pad = padOf(dictation)) {
            pad->processText(message);
        }
        return;
    }
    if (typesPieces(dictation)) {
        LOG_DEBUG(QStringLiteral("DirectText is supported in this combination"));
        deliverPiece(dictation, text);
        return;
    }
    LOG_DEBUG(QStringLiteral("DirectText not supported in this combination"));
    NotificationCenter::shared().post(PreviewNotifications::updatePreviewDictation,
                                      {{PreviewNotifications::textKey, text + QStringLiteral(" ...")}});
}
