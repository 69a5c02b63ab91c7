#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>

#include "dictation/DictationDestination.h"
#include "platform/Scheduler.h"

class QWidget;
class ScratchPadController;
struct Dictation;

// Where a dictation's words go, for both roads (local recording and phone), in one place.
//
// When a dictation starts it is given its destination, once: the scratch pad when one is open then (also one that
// "all text to the scratch pad" has just opened for it), otherwise the window that had the focus, as the delivery
// target was remembered at that start (TransferTextController::setLastFocusedWindow). Every delivery of its words
// goes there and nowhere else, whatever starts, fails or opens around it:
// - a Direct Text piece, the final text, the text so far after a failure or a silent service: into that window,
//   through TransferTextController with that window named (never "the frontmost now" or "the remembered one");
// - into the pad when the destination is a pad: only while that same pad is still open. A pad closed since leaves
//   the words on the clipboard and in the clipboard history, with a short message; they are never pasted into an
//   application;
// - at a quit or Sign Out, words still on their way are waited for (wordsPending()) from the dictation's release on;
//   at the real end of the program, what has not gone out is kept in its pad (still open) or on the clipboard,
//   together, and in the history (keepPendingWords()).
// Each dictation's words are delivered once: after its final delivery, later ones do nothing.
//
// Whether a dictation types its partial texts as Direct Text pieces, and whether it asks the service for them, is
// decided at its start from its destination (a window, with Direct Text in effect then) and stays so whatever opens
// around it. Each typing dictation keeps its own record of what it typed, which becomes its own clipboard-history
// entry when it ends, whatever way it ends. Within one window the words keep the order spoken: a later dictation's
// pieces wait while an earlier dictation to that window still has words to come (pieceOrderLimit at most); between
// different windows nothing waits.
//
// One exception is the user's own: with the setting `pollForLastTarget` on, the tracking timers of the dictation on
// screen (the latest one started), while it is still being recorded, move its application destination to the window
// now remembered as frontmost (a window the user went to: one that our own paste brought up is not remembered); an
// earlier dictation keeps its own. Owned by the main window; main thread only.
class DictationDestinations
{
public:
    // What it needs of the window it serves.
    struct Window
    {
        // The scratch pad open now; null when none is.
        std::function<ScratchPadController*()> openPad;
        // The window the short message about a closed pad stands beside (may be null): the microphone window.
        std::function<QWidget*()> messageView;
        // Direct Text is in effect now (the setting and a phone app that supports it).
        std::function<bool()> directTextInEffect;
    };

    static const QString padGoneMessage;
    // The message's time on screen, and a size that holds its text on three short lines.
    static constexpr int padGoneSeconds = 4;
    static constexpr int padGoneWidth = 250;
    static constexpr int padGoneHeight = 80;
    static constexpr double padGoneFontSize = 13.0;
    // Dictations kept at most; the oldest are forgotten beyond (their words long gone).
    static constexpr std::size_t maxKept = 32;
    // How long a later dictation's pieces wait behind an earlier one to the same window that neither delivers nor
    // ends; they then go out, and the earlier one's words follow whenever they come.
    static constexpr double pieceOrderLimit = 15.0;

    explicit DictationDestinations(Window window);
    ~DictationDestinations();
    DictationDestinations(const DictationDestinations&) = delete;
    DictationDestinations& operator=(const DictationDestinations&) = delete;

    // --- the start ---
    // A dictation starting now, after the target has been remembered and the output windows set up: it goes to the
    // pad open now, else to the remembered window. It becomes the dictation on screen.
    DictationId begin();
    DictationId begin(const DictationDestination& destination);
    // Where the pad open now stands as a destination (the pad and its opening); none when no pad is open.
    std::optional<DictationDestination> openPadDestination();
    std::optional<DictationDestination> destinationOf(DictationId dictation) const;
    // The dictation's pad, while it is still the pad open now; null otherwise (also for a window destination).
    ScratchPadController* padOf(DictationId dictation) const;
    // Two dictations whose words go to the same record (their order there must be kept).
    bool sameDestination(DictationId first, DictationId second) const;
    // Its partial texts are Direct Text pieces typed into its window (else a preview, or its pad's text).
    bool typesPieces(DictationId dictation) const;
    // It asks the service for stable pieces ("STABLETEXT") rather than the hypothesis: the Direct Text setting at
    // its start, for a window destination.
    bool asksForPieces(DictationId dictation) const;

    // --- the dictation on screen ---
    DictationId onScreen() const { return m_onScreen; }
    // The tracking timers' tick: with `pollForLastTarget` on, the dictation on screen that goes to a window and is
    // still being recorded goes to the one remembered now.
    void followFrontmost();

    // --- what a dictation recognised ---
    void noteText(DictationId dictation, const QString& textSoFar);
    // Its final text has arrived; it is delivered after its settle time (or its turn). For a dictation that types
    // pieces, `text` is its last piece (what the final adds to what was typed).
    void noteFinalText(DictationId dictation, const QString& text);
    QString wordsOf(DictationId dictation) const;

    // --- the quit wait ---
    // The recording has ended: from now until their delivery, its words are waited for.
    void released(DictationId dictation);
    // Words of a released dictation have not been delivered yet, pieces wait for their turn, or a paste is still
    // going out.
    bool wordsPending() const;
    // A final text has arrived and is not in its window yet (it settles, waits for its turn, or is being pasted).
    bool finalTextOnItsWay() const;
    // The program's real end: what of each released dictation did not reach its destination goes to its pad (still
    // open), or, with the pastes that never went out, onto the clipboard together (after what an alert gave up to it
    // earlier, while that is still there) and into the history: its final text where that has come, else its text
    // so far; for one that types pieces, only its pieces still waiting and its last piece (what it typed is in its
    // window already), and its history entry holds its pieces given up to the clipboard earlier too.
    void keepPendingWords();
    // Ends a dictation that has nothing (more) to deliver; what it typed gets no history entry.
    void finish(DictationId dictation);
    bool isFinished(DictationId dictation) const;

    // --- deliveries ---
    // One Direct Text piece, into the dictation's window (a pad destination takes no pieces), in its turn.
    void deliverPiece(DictationId dictation, const QString& piece);
    // A partial result while the dictation runs: into its own pad (shown there as it grows), typed as a Direct Text
    // piece into its window when it types pieces, or else shown in the preview.
    void deliverPartial(DictationId dictation, const Dictation& message, const QString& text);
    // The final text: the whole message into the pad, the substituted text pasted into the window, or, for a
    // dictation that types pieces, typed as its last piece with its record going to the history. Ends it.
    void deliverFinal(DictationId dictation, const Dictation& message);
    // The text so far of a dictation that ended without its final text. For one that types pieces, `text` is what
    // it has not typed yet: typed as a last piece, and its record goes to the history. Ends it.
    void deliverTextSoFar(DictationId dictation, const QString& text);

private:
    struct Entry
    {
        DictationDestination destination;
        QString words;
        // Its final text, once come (for one that types pieces: its last piece).
        std::optional<QString> finalText;
        bool released = false;
        bool finished = false;
        bool typesPieces = false;
        bool asksForPieces = false;
        // What it has typed, pieces still waiting included: its history entry.
        QString typed;
        // Its pieces that wait behind an earlier dictation's words to the same window.
        QStringList heldPieces;
        // It held later pieces back for pieceOrderLimit: it holds back nothing any more.
        bool waitedOut = false;
    };

    Entry* entryOf(DictationId dictation);
    const Entry* entryOf(DictationId dictation) const;
    // The pad of the destination, while it is still the pad open now.
    ScratchPadController* livePad(const DictationDestination& destination) const;
    // A pad that has gone: the words stay with the user on the clipboard and in the history, never pasted.
    void keepOnClipboard(const QString& text);
    // The words on the clipboard, and in the history when it is kept.
    void copyWithHistory(const QString& text);
    // A dictation's words into its window (pasted), its pad (as padRecord) or, the pad gone, onto the clipboard.
    void land(const Entry& entry, const QString& text, const Dictation& padRecord);
    void forgetOldest();
    // An earlier dictation to the same window still has words to come (or pieces waiting).
    bool heldBack(DictationId dictation) const;
    // Sends the waiting pieces whose turn has come, oldest dictation first.
    void releasePieces();
    // Its last piece, then its record to the history; ends it.
    void finishTyping(Entry& entry, DictationId dictation, const QString& lastPiece);
    void armPieceOrderLimit();

    Window m_window;
    std::map<DictationId, Entry> m_entries;
    DictationId m_next = 0;
    DictationId m_onScreen = 0;
    // The pad seen last and the number of its opening.
    QPointer<ScratchPadController> m_lastPad;
    quint64 m_padOpenings = 0;
    Scheduler::TimerId m_pieceOrderTimer = 0;
};
