#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QStringList>
#include <deque>
#include <map>
#include <memory>
#include <optional>

#include "platform/Scheduler.h"
#include "platform/Workspace.h"

// Puts recognised text into the application that had the keyboard focus: remembers that application (the
// delivery target), writes the text to the clipboard, brings the target to the front and sends the paste chord; in
// the remote-desktop transfer mode it runs the remote-desktop paste instead. It also keeps the scratch pad's text
// before the caret, which the next dictation sends as context.
//
// Deliveries are queued: one delivery writes the clipboard only after the previous one's keystroke has gone out,
// so texts delivered in quick succession each arrive once, in order. The keystroke goes out only once the target
// really has the keyboard focus (the activation is a request that a window manager serves late or never) and no
// record key is held; without the focus the text stays on the clipboard and the user is told. That alert holds
// back no other delivery, and while it shows the clipboard keeps the text it speaks of: each later paste puts it
// back once the target has taken its own text, and a text meant for the clipboard alone waits until the alert has
// gone.
//
// A dictation's Direct Text pieces never leave a hole in its window: when one cannot go out for want of the focus,
// it and the pieces of that dictation after it wait together in the queue, in their place, and are tried again
// within a bound. Nothing for that window goes out before them meanwhile (deliveries to other windows do); what never
// goes out is given up to the clipboard whole, with everything queued behind it for that window, in order (later
// pieces of those dictations joining it), and the user is told once.
//
// Bringing a target up for a paste is not the user's move: while the window we brought up is in front, the window
// the user was in stays the one remembered, and once the deliveries are out the focus goes back there. Main thread
// only.
class TransferTextController
{
public:
    static TransferTextController& shared();

    TransferTextController(const TransferTextController&) = delete;
    TransferTextController& operator=(const TransferTextController&) = delete;

    // Seconds from the clipboard write to the activation (or the remote-desktop paste).
    static constexpr double pasteSettleSeconds = 0.1;
    // Where the clipboard's text is fetched on request, the next delivery waits for the target to fetch it, at most
    // this long, checking this often.
    static constexpr double pasteFetchLimitSeconds = 1.0;
    static constexpr double pasteFetchPollSeconds = 0.02;
    // How long a paste waits, after the activation, for the window manager to give the target the keyboard focus,
    // and how often it looks. Without the focus no keystroke is sent.
    static constexpr double focusWaitLimitSeconds = 1.5;
    static constexpr double focusWaitPollSeconds = 0.02;
    // How long a paste waits for a held record key to go up, and how often it looks.
    static constexpr double keyboardWaitLimitSeconds = 300.0;
    static constexpr double keyboardWaitPollSeconds = 0.05;
    // How often the pieces that wait for their window's focus are tried again, and for how long from the first
    // failure.
    static constexpr double pieceRetrySeconds = 0.5;
    static constexpr double pieceWaitLimitSeconds = 5.0;
    static const QString transferErrorTitle;
    static const QString transferErrorMessage;
    static const QString keystrokeErrorMessage;

    // Makes the frontmost application the delivery target, unless it is one of ours or on the ignore list.
    void setLastFocusedWindow();
    std::optional<Workspace::Application> lastFocusedApplication() const { return m_lastFocusedApplication; }
    const QStringList& ignoredApplications() const { return m_ignoredApplications; }

    // The dictation context for the next start message.
    QString lastSNSContext() const;
    // Keeps the last 6 characters of text, without any "[".
    void setLastSNSContext(const QString& text);
    void clearLastSNSContext();

    // Final text: a clipboard-history entry (when enabled), then the text and one blank pasted into the target.
    // pasteDelay plays no part in the timing.
    void pasteToFocus(const QString& text, double pasteDelay = 0);
    // One piece of Direct Text, pasted as it is into the application that is frontmost when its turn comes. A
    // dictation's own pieces go through pastePieceInto, which keeps its record.
    void pasteToFocusDirect(const QString& text, double pasteDelay = 0);
    // A dictation's words into its own window, named here: never the frontmost or the remembered one at paste
    // time. No window (none was ever remembered): the text stays on the clipboard and the user is told.
    // The final text (or the text so far): a clipboard-history entry (when enabled), the text and one blank.
    void pasteFinalInto(const std::optional<Workspace::Application>& target, const QString& text);
    // One Direct Text piece, as it is. `dictation` (0: none) is the dictation whose pieces stay together.
    void pastePieceInto(const std::optional<Workspace::Application>& target, const QString& text,
                        quint64 dictation = 0);
    // Puts the text on the clipboard in its turn, without pasting it anywhere.
    void copyToClipboard(const QString& text);
    // Text the user picked, pasted as it is; in the remote-desktop mode the main window runs the paste through the
    // notification "externalPasteToRDP".
    void pasteToPreviousWindow(const QString& text);
    // Text pasted as it is by the remote-desktop paste into whatever is in front, without bringing a window up (the
    // scratch pad's transfer outside the normal transfer mode), in its turn.
    void pasteRemotely(const QString& text);
    // Runs the remote-desktop paste now.
    void lazyPasteToRDP();

    // Runs the call once every delivery handed over so far has gone out (at once when none is under way). A modal
    // alert shown before would take the paste keystroke that was meant for the target.
    void whenIdle(std::function<void()> call);

    // Deliveries waiting behind the one in progress, or for their window's focus.
    int queuedDeliveries() const { return static_cast<int>(m_queue.size()); }
    // A delivery is under way, or pieces wait for their window's focus.
    bool isDelivering() const;

    // A text that did not reach its window, and the dictation whose pieces it holds (0: none).
    struct Undelivered
    {
        QString text;
        quint64 dictation = 0;
    };
    // The program is ending: stops the delivery under way (unless its keystroke has gone out) and every queued one
    // (the pieces waiting for their window's focus included), and hands their texts back in order, for the caller to
    // keep. Calls waiting for idleness are dropped.
    std::vector<Undelivered> takeUndelivered();
    // The text a transfer-error alert gave up to the clipboard, while the clipboard still holds it.
    std::optional<QString> givenUpOnClipboard() const;
    // The dictation's pieces that were given up to the clipboard, in order.
    QString piecesGivenUp(quint64 dictation) const;

    // Forgets the target, the context and any queued delivery. For tests.
    void resetForTesting();

private:
    enum class Kind { Focus, Direct, PreviousWindow, RemotePaste, ClipboardOnly };
    struct Delivery
    {
        Kind kind = Kind::Focus;
        QString text;
        // None: the remembered target at the time of the paste (unless fixed).
        std::optional<Workspace::Application> target;
        // The target was named by the caller: no other is ever taken instead.
        bool fixed = false;
        // A piece's dictation (0: none), and until when its pieces may wait for the focus (0: not waiting yet).
        quint64 dictation = 0;
        double waitUntil = 0.0;
        // It waits for its window's focus until its next try: nothing for that window goes out before it.
        bool waiting = false;
        // Its place in the order deliveries were handed over, kept while it waits.
        quint64 serial = 0;
    };
    // Pieces given up to the clipboard: the dictation's own, and all those given up with them (the clipboard's text).
    struct GivenUpPieces
    {
        QString own;
        std::shared_ptr<QString> together;
    };

    TransferTextController();
    // One of our own windows, or an application on the ignore list.
    bool isIgnored(const Workspace::Application& app) const;
    void enqueue(Delivery delivery);
    // The window the delivery goes to, as far as it can be told now: the one named, else the remembered one (the
    // frontmost for a piece that names none, and for the remote-desktop paste).
    std::optional<Workspace::Application> windowOf(const Delivery& delivery) const;
    // The first queued delivery whose turn it is: no earlier one for its window waits for that window's focus.
    std::deque<Delivery>::iterator nextInTurn();
    // A final text (with the history entry and one blank) or a Direct Text piece; `fixed`: the target was named.
    void enqueueFinal(const QString& text, const std::optional<Workspace::Application>& target, bool fixed);
    void enqueuePiece(const QString& text, const std::optional<Workspace::Application>& target, bool fixed,
                      quint64 dictation = 0);
    void runNext();
    // fixed: the target was named, and none stands for no target at all (not the remembered one).
    void pasteStep(bool fromPreviousWindow, const std::optional<Workspace::Application>& target, bool fixed = false);
    // Waits until the target has the keyboard focus (or the bound passes), then sends the keystroke after the
    // settle time counted from the activation.
    void awaitFocus(const Workspace::Application& target, double activatedAt, double deadline, bool fromPreviousWindow);
    void sendKeystroke(const Workspace::Application& target, double deadline, bool fromPreviousWindow);
    void failFocus(const Workspace::Application& target);
    // The delivery under way could not get its target the focus: a dictation's piece waits in its place (with the
    // pieces of its dictation right behind it) and is tried again; anything else stays on the clipboard with an
    // alert, and so does a piece past its bound, with everything queued behind it for its window.
    void focusFailed();
    void giveUpPieces(QString text, quint64 dictation, const std::optional<Workspace::Application>& window);
    // A piece of a dictation whose pieces were given up: it joins them on the clipboard.
    void joinGivenUpPieces(quint64 dictation, const QString& text);
    // Notes, before asking for the target, which window the user is in (unless a paste of ours put the window in
    // front that is there now).
    void noteActivation(const Workspace::Application& target);
    // The deliveries are out: the focus goes back to the window the user was in, if the target still has it.
    void giveFocusBack();
    void awaitFocusBack(const Workspace::Application& userWindow, int serial, double deadline);
    void forgetActivation();
    // Ends the delivery under way with the transfer-error alert. `clipboardText`: the text the alert leaves on the
    // clipboard for the user, kept there while the alert shows.
    void finishWithAlert(const QString& message, const std::optional<QString>& clipboardText);
    void finishAfterRemotePaste();
    void finishWhenServed(int servedBefore, double deadline);
    void finish();
    bool writePasteboard(const QString& text);

    std::optional<Workspace::Application> m_lastFocusedApplication;
    QStringList m_ignoredApplications;
    QString m_lastSNSContext;
    std::deque<Delivery> m_queue;
    bool m_delivering = false;
    std::vector<std::function<void()>> m_idleCalls;
    // Bumped by resetForTesting() so that steps of a dropped delivery do nothing.
    int m_generation = 0;
    // Until when the delivery under way waits for a held record key.
    double m_keyboardWaitEnd = 0.0;
    // The text of the delivery under way, until its keystroke (or remote paste) has gone out.
    QString m_currentText;
    // The window our last activation asked for and the window the user was in then (none when that was one of ours
    // or nothing), until the focus is back with the user.
    std::optional<Workspace::Application> m_broughtUp;
    std::optional<Workspace::Application> m_userWindow;
    // Bumped by each activation, so that the wait for an earlier focus-back does not end a later one's record.
    int m_activationSerial = 0;
    // The text of the delivery under way (kept for its alert), and whether it has been written to the clipboard.
    QString m_deliveryText;
    bool m_wroteClipboard = false;
    // The texts that transfer-error alerts showing now leave on the clipboard, the latest last.
    std::vector<QString> m_alertTexts;
    // A text meant for the clipboard alone that came while an alert showed.
    std::optional<QString> m_clipboardAfterAlerts;
    // The dictation, target and bound of the delivery under way (a piece's).
    quint64 m_currentDictation = 0;
    quint64 m_currentSerial = 0;
    std::optional<Workspace::Application> m_currentTarget;
    double m_currentWaitUntil = 0.0;
    // Per dictation: the pieces that were given up to the clipboard.
    std::map<quint64, GivenUpPieces> m_givenUpPieces;
    // The text the latest transfer-error alert gave up to the clipboard.
    std::optional<QString> m_givenUp;
    quint64 m_serial = 0;
};
