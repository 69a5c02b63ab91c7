#include "dictation/TransferTextController.h"

#include <utility>

#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "core/SettingsKeys.h"
#include "core/UserFunctionHelper.h"
#include "dictation/RDPPasteScripts.h"
#include "platform/Platform.h"

const QString TransferTextController::transferErrorTitle = QStringLiteral("Text Transfer Error");
const QString TransferTextController::transferErrorMessage =
    QStringLiteral("Unable to get focus on selected target. You will need to manually paste.");
const QString TransferTextController::keystrokeErrorMessage =
    QStringLiteral("Unable to send the paste keystroke to the selected target. You will need to manually paste.");

namespace {
constexpr int kContextLength = 6;
// How long a paste lets a window of ours hold the focus it took from the target before asking for the target again.
constexpr double ownWindowAskAgainSeconds = 0.1;

// The last n user-perceived characters of text.
QString lastCharacters(const QString& text, int n)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    int start = text.size();
    for (int i = 0; i < n; ++i) {
        const int previous = finder.toPreviousBoundary();
        if (previous < 0) {
            break;
        }
        start = previous;
    }
    return text.mid(start);
}

// Two deliveries go to the same window; none stands for no window at all.
bool sameWindow(const std::optional<Workspace::Application>& first, const std::optional<Workspace::Application>& second)
{
    if (!first || !second) {
        return !first && !second;
    }
    return Workspace::isSameWindow(*first, *second);
}

double settleDelay()
{
    const double delay = Defaults::get(SettingsKeys::transferTextDelay);
    return std::isfinite(delay) && delay > 0 ? delay : 0.0;
}
} // namespace

TransferTextController& TransferTextController::shared()
{
    static TransferTextController controller;
    return controller;
}

TransferTextController::TransferTextController()
    : m_ignoredApplications{QStringLiteral("Quillmarsh"), QStringLiteral("MarrowlakeVoice"),
                            QStringLiteral("Marrowlake Voice"), QStringLiteral("XCode")}
{
}

void TransferTextController::setLastFocusedWindow()
{
    Workspace& workspace = Platform::current().workspace();
    const std::optional<Workspace::Application> app = workspace.frontmostApplication();
    if (!app) {
        LOG_ERROR(QStringLiteral("Unable to get current focused window"));
        return;
    }
    if (isIgnored(*app)) {
        LOG_INFO(QStringLiteral("Ignored Application is selected. Not updating the last window reference"));
        return;
    }
    if (m_broughtUp && Workspace::isSameWindow(*app, *m_broughtUp) &&
        !(m_userWindow && Workspace::isSameWindow(*app, *m_userWindow))) {
        // In front because a paste of ours brought it up, not because the user went there: the window the user is
        // in stays the target.
        if (m_userWindow) {
            LOG_INFO(QStringLiteral("Set target window to ") + m_userWindow->name);
            m_lastFocusedApplication = m_userWindow;
        }
        return;
    }
    LOG_INFO(QStringLiteral("Set target window to ") + app->name);
    m_lastFocusedApplication = app;
}

bool TransferTextController::isIgnored(const Workspace::Application& app) const
{
    // Our own windows never become the target, whatever name the window system gives them.
    return m_ignoredApplications.contains(app.name) ||
           (app.pid != 0 && app.pid == Platform::current().workspace().ownPid());
}

QString TransferTextController::lastSNSContext() const
{
    // Dictated text goes to the private log only, never to standard output (the session's journal).
    LOG_DEBUG(QStringLiteral("Last SNS Context is: ") + m_lastSNSContext);
    return m_lastSNSContext;
}

void TransferTextController::setLastSNSContext(const QString& text)
{
    QString context = lastCharacters(text, kContextLength);
    context.remove(QLatin1Char('['));
    LOG_DEBUG(QStringLiteral("Last SNS Context set to: ") + context);
    m_lastSNSContext = context;
}

void TransferTextController::clearLastSNSContext()
{
    LOG_DEBUG(QStringLiteral("Clearing last snsContext"));
    m_lastSNSContext.clear();
}

void TransferTextController::pasteToFocus(const QString& text, double)
{
    enqueueFinal(text, std::nullopt, false);
}

void TransferTextController::pasteToFocusDirect(const QString& text, double)
{
    enqueuePiece(text, std::nullopt, false);
}

void TransferTextController::pasteFinalInto(const std::optional<Workspace::Application>& target, const QString& text)
{
    enqueueFinal(text, target, true);
}

void TransferTextController::pastePieceInto(const std::optional<Workspace::Application>& target, const QString& text,
                                            quint64 dictation)
{
    enqueuePiece(text, target, true, dictation);
}

void TransferTextController::enqueueFinal(const QString& text, const std::optional<Workspace::Application>& target,
                                          bool fixed)
{
    LOG_INFO(QStringLiteral("In pasteToFocus function"));
    if (Defaults::get(SettingsKeys::enableClipboardHistory)) {
        UserFunctionHelper::addToClipboardHistory(text);
    }
    enqueue({Kind::Focus, text + QLatin1Char(' '), target, fixed});
}

void TransferTextController::enqueuePiece(const QString& text, const std::optional<Workspace::Application>& target,
                                          bool fixed, quint64 dictation)
{
    LOG_INFO(QStringLiteral("In pasteToFocusDirect function"));
    Delivery delivery{Kind::Direct, text, target, fixed};
    delivery.dictation = dictation;
    enqueue(std::move(delivery));
}

void TransferTextController::copyToClipboard(const QString& text)
{
    enqueue({Kind::ClipboardOnly, text, std::nullopt, true});
}

void TransferTextController::pasteToPreviousWindow(const QString& text)
{
    LOG_DEBUG(QStringLiteral("Attempting to transfer text contents of ") + text);
    enqueue({Kind::PreviousWindow, text, std::nullopt});
}

void TransferTextController::pasteRemotely(const QString& text)
{
    enqueue({Kind::RemotePaste, text, std::nullopt});
}

void TransferTextController::lazyPasteToRDP()
{
    LOG_INFO(QStringLiteral("In lazy RDP Paste"));
    RDPPasteScripts::lazyPasteRDP(RDPPasteScripts::lazyPasteNote);
}

void TransferTextController::enqueue(Delivery delivery)
{
    if (delivery.dictation != 0) {
        if (m_givenUpPieces.count(delivery.dictation) > 0) {
            // An earlier piece of its dictation never went out: typed now, this one would stand before it.
            joinGivenUpPieces(delivery.dictation, delivery.text);
            return;
        }
        // Its dictation's pieces wait for the window, and nothing else for that window has come since: it waits
        // with them.
        const std::optional<Workspace::Application> window = windowOf(delivery);
        for (auto it = m_queue.rbegin(); it != m_queue.rend(); ++it) {
            if (it->kind == Kind::ClipboardOnly || !sameWindow(windowOf(*it), window)) {
                continue;
            }
            if (it->waiting && it->kind == Kind::Direct && it->dictation == delivery.dictation) {
                it->text += delivery.text;
                return;
            }
            break;
        }
    }
    delivery.serial = ++m_serial;
    m_queue.push_back(std::move(delivery));
    runNext();
}

std::optional<Workspace::Application> TransferTextController::windowOf(const Delivery& delivery) const
{
    if (delivery.fixed || delivery.target) {
        return delivery.target;
    }
    if (delivery.kind == Kind::Direct || delivery.kind == Kind::RemotePaste) {
        const std::optional<Workspace::Application> front = Platform::current().workspace().frontmostApplication();
        if (delivery.kind == Kind::RemotePaste || (front && !isIgnored(*front))) {
            return front;
        }
    }
    return m_lastFocusedApplication;
}

std::deque<TransferTextController::Delivery>::iterator TransferTextController::nextInTurn()
{
    // The windows whose first delivery waits for their focus: words for them go out in the order they came.
    std::vector<std::optional<Workspace::Application>> waitingWindows;
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->kind == Kind::ClipboardOnly) {
            return it;
        }
        const std::optional<Workspace::Application> window = windowOf(*it);
        const bool behindWaiting = std::any_of(waitingWindows.begin(), waitingWindows.end(),
                                               [&](const auto& waiting) { return sameWindow(waiting, window); });
        if (behindWaiting) {
            continue;
        }
        if (it->waiting) {
            waitingWindows.push_back(window);
            continue;
        }
        return it;
    }
    return m_queue.end();
}

void TransferTextController::runNext()
{
    if (m_delivering) {
        return;
    }
    const auto next = nextInTurn();
    if (next == m_queue.end()) {
        return;
    }
    m_delivering = true;
    m_keyboardWaitEnd = Platform::current().scheduler().now() + keyboardWaitLimitSeconds;
    const Delivery delivery = std::move(*next);
    m_queue.erase(next);
    m_currentText = delivery.kind == Kind::ClipboardOnly ? QString() : delivery.text;
    m_currentDictation = delivery.kind == Kind::Direct ? delivery.dictation : 0;
    m_currentTarget = delivery.target;
    m_currentWaitUntil = delivery.waitUntil;
    m_currentSerial = delivery.serial;

    if (delivery.kind == Kind::Direct && !delivery.fixed) {
        // A piece whose dictation named no window goes to the application that is frontmost when its turn comes.
        setLastFocusedWindow();
    }
    if (delivery.kind == Kind::ClipboardOnly && !m_alertTexts.empty()) {
        // The clipboard holds the text an alert asks the user to paste: this one takes its place when the alert
        // has gone.
        m_clipboardAfterAlerts = delivery.text;
        finish();
        return;
    }
    if (!writePasteboard(delivery.text)) {
        // Pasting now would paste whatever the clipboard held before.
        finishWithAlert(QStringLiteral("Unable to place the text on the clipboard."), std::nullopt);
        return;
    }
    m_deliveryText = delivery.text;
    m_wroteClipboard = true;

    if (delivery.kind == Kind::ClipboardOnly) {
        m_wroteClipboard = false;
        finish();
        return;
    }

    if (delivery.kind == Kind::RemotePaste) {
        // No window is brought up: the paste goes to whatever is in front, as the user left it.
        m_currentText.clear();
        lazyPasteToRDP();
        finishAfterRemotePaste();
        return;
    }

    const int generation = m_generation;
    Scheduler& scheduler = Platform::current().scheduler();
    if (delivery.kind == Kind::PreviousWindow) {
        const int mode = Defaults::get(SettingsKeys::transferMode);
        if (mode == 2) {
            LOG_INFO(QStringLiteral("In Microsoft RDP Compatibility Transfer Mode"));
            m_currentText.clear();
            NotificationCenter::shared().post(NotificationNames::externalPasteToRDP);
            finishAfterRemotePaste();
            return;
        }
        if (mode != 1) {
            finish();
            return;
        }
        LOG_INFO(QStringLiteral("In normal transfer mode"));
        scheduler.after(pasteSettleSeconds, [this, generation] {
            if (generation == m_generation) {
                pasteStep(true, std::nullopt);
            }
        });
        return;
    }
    scheduler.after(pasteSettleSeconds, [this, generation, target = delivery.target, fixed = delivery.fixed] {
        if (generation != m_generation) {
            return;
        }
        switch (Defaults::get(SettingsKeys::transferMode)) {
        case 1:
            pasteStep(false, target, fixed);
            break;
        case 2:
            m_currentText.clear();
            lazyPasteToRDP();
            finishAfterRemotePaste();
            break;
        default:
            // Left on the clipboard for the user to paste.
            finish();
            break;
        }
    });
}

void TransferTextController::pasteStep(bool fromPreviousWindow,
                                       const std::optional<Workspace::Application>& deliveryTarget, bool fixed)
{
    Platform& platform = Platform::current();
    if (platform.keyMonitors().holdsKeyboard() && platform.scheduler().now() < m_keyboardWaitEnd) {
        // The user holds a record key (the next dictation, perhaps in another window): the keyboard is ours until
        // it goes up, and a paste now would reach nobody. The text waits on the clipboard, within a bound, in case
        // a release went unseen.
        const int generation = m_generation;
        platform.scheduler().after(keyboardWaitPollSeconds,
                                   [this, generation, fromPreviousWindow, deliveryTarget, fixed] {
                                       if (generation == m_generation) {
                                           pasteStep(fromPreviousWindow, deliveryTarget, fixed);
                                       }
                                   });
        return;
    }
    Workspace& workspace = platform.workspace();
    const std::optional<Workspace::Application> target =
        fixed || deliveryTarget ? deliveryTarget : m_lastFocusedApplication;
    if (target) {
        noteActivation(*target);
    }
    // A target that quit cannot be activated: a keystroke now would land in whatever happens to be frontmost.
    if (!target || !workspace.activate(*target)) {
        if (target) {
            LOG_ERROR(QStringLiteral("Unable to activate the target application ") + target->name);
        }
        focusFailed();
        return;
    }
    if (fromPreviousWindow) {
        LOG_DEBUG(QStringLiteral("We should have focus on the target window"));
    }
    const double now = platform.scheduler().now();
    awaitFocus(*target, now, now + focusWaitLimitSeconds, fromPreviousWindow);
}

void TransferTextController::awaitFocus(const Workspace::Application& target, double activatedAt, double deadline,
                                        bool fromPreviousWindow)
{
    Platform& platform = Platform::current();
    Scheduler& scheduler = platform.scheduler();
    const int generation = m_generation;
    if (!platform.workspace().hasKeyboardFocus(target)) {
        // The activation is only a request: a slow or unwilling window manager leaves the focus where it was, and
        // a keystroke then would paste into that window.
        if (scheduler.now() >= deadline) {
            failFocus(target);
            return;
        }
        Workspace& workspace = platform.workspace();
        const std::optional<Workspace::Application> front = workspace.frontmostApplication();
        if (front && front->pid != 0 && front->pid == workspace.ownPid() &&
            scheduler.now() - activatedAt >= ownWindowAskAgainSeconds) {
            // A window of ours took the focus after we asked for the target: one is activated only once the window
            // manager has mapped it (the scratch pad a template opens from the shortcut picker), which may be after
            // our request was served. Nobody would ask for the target again, so we do; the settle time counts anew.
            if (!workspace.activate(target)) {
                failFocus(target);
                return;
            }
            awaitFocus(target, scheduler.now(), deadline, fromPreviousWindow);
            return;
        }
        scheduler.after(focusWaitPollSeconds, [this, generation, target, activatedAt, deadline, fromPreviousWindow] {
            if (generation == m_generation) {
                awaitFocus(target, activatedAt, deadline, fromPreviousWindow);
            }
        });
        return;
    }
    // The settle time counts from the activation, as it always has.
    const double wait = std::max(0.0, activatedAt + settleDelay() - scheduler.now());
    scheduler.after(wait, [this, generation, target, deadline, fromPreviousWindow] {
        if (generation == m_generation) {
            sendKeystroke(target, deadline, fromPreviousWindow);
        }
    });
}

void TransferTextController::sendKeystroke(const Workspace::Application& target, double deadline,
                                           bool fromPreviousWindow)
{
    Platform& platform = Platform::current();
    if (platform.keyMonitors().holdsKeyboard() && platform.scheduler().now() < m_keyboardWaitEnd) {
        // A record key went down meanwhile: wait for it to go up, then bring the target back.
        pasteStep(fromPreviousWindow, target, true);
        return;
    }
    if (!platform.workspace().hasKeyboardFocus(target)) {
        // The focus moved away during the settle time: ask for it once more, within the same bound.
        if (platform.scheduler().now() >= deadline) {
            failFocus(target);
            return;
        }
        noteActivation(target);
        if (!platform.workspace().activate(target)) {
            failFocus(target);
            return;
        }
        awaitFocus(target, platform.scheduler().now(), deadline, fromPreviousWindow);
        return;
    }
    const int servedBefore = platform.pasteboard().servedCount();
    m_currentText.clear();
    if (!platform.keySynth().sendPaste()) {
        LOG_ERROR(QStringLiteral("Unable to send the paste keystroke"));
        // Nothing was pasted: the text is on the clipboard, and the user has to know it is not in the window.
        finishWithAlert(keystrokeErrorMessage, m_deliveryText);
        return;
    }
    if (servedBefore < 0) {
        finish();
        return;
    }
    // The keystroke has gone out, but the target fetches the text later: writing the next text now would paste
    // that one instead.
    finishWhenServed(servedBefore, platform.scheduler().now() + pasteFetchLimitSeconds);
}

void TransferTextController::failFocus(const Workspace::Application& target)
{
    LOG_ERROR(QStringLiteral("The target application did not get the keyboard focus: ") + target.name);
    focusFailed();
}

void TransferTextController::focusFailed()
{
    if (m_currentDictation == 0) {
        // No keystroke: the text stays on the clipboard for the user to paste.
        finishWithAlert(transferErrorMessage, m_deliveryText);
        return;
    }
    const quint64 dictation = m_currentDictation;
    const std::optional<Workspace::Application> window = m_currentTarget;
    Scheduler& scheduler = Platform::current().scheduler();
    Delivery piece{Kind::Direct, m_deliveryText, window, true};
    piece.dictation = dictation;
    piece.waitUntil = m_currentWaitUntil > 0 ? m_currentWaitUntil : scheduler.now() + pieceWaitLimitSeconds;
    // The pieces of its dictation queued right behind it for its window go with it, in order: typed without it,
    // they would leave a hole.
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (it->kind == Kind::ClipboardOnly || !sameWindow(windowOf(*it), window)) {
            ++it;
            continue;
        }
        if (it->kind != Kind::Direct || it->dictation != dictation || it->waiting) {
            break;
        }
        piece.text += it->text;
        it = m_queue.erase(it);
    }
    if (scheduler.now() >= piece.waitUntil) {
        giveUpPieces(piece.text, dictation, window);
        return;
    }
    LOG_WARNING(QStringLiteral("A Direct Text piece could not be typed yet; it and the next ones wait for the window"));
    // It keeps its place, first in turn for its window: nothing for that window queued since goes out before it.
    piece.waiting = true;
    piece.serial = m_currentSerial;
    const int generation = m_generation;
    scheduler.after(pieceRetrySeconds, [this, generation, serial = piece.serial] {
        if (generation != m_generation) {
            return;
        }
        for (Delivery& delivery : m_queue) {
            if (delivery.serial == serial) {
                delivery.waiting = false;
            }
        }
        runNext();
    });
    m_queue.push_front(std::move(piece));
    finish();
}

void TransferTextController::giveUpPieces(QString text, quint64 dictation,
                                          const std::optional<Workspace::Application>& window)
{
    LOG_ERROR(QStringLiteral("Direct Text pieces could not be typed in time; they stay on the clipboard"));
    // Everything queued behind them for their window is given up with them, in order: typed now, it would stand
    // before them.
    auto together = std::make_shared<QString>();
    std::map<quint64, QString> own{{dictation, text}};
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (it->kind == Kind::ClipboardOnly || !sameWindow(windowOf(*it), window)) {
            ++it;
            continue;
        }
        text += it->text;
        if (it->kind == Kind::Direct && it->dictation != 0) {
            own[it->dictation] += it->text;
        }
        it = m_queue.erase(it);
    }
    *together = text;
    for (const auto& [id, pieces] : own) {
        m_givenUpPieces[id] = {pieces, together};
    }
    while (m_givenUpPieces.size() > 8) {
        m_givenUpPieces.erase(m_givenUpPieces.begin());
    }
    // The clipboard holds the piece that was tried last: the alert speaks of them all.
    writePasteboard(text);
    finishWithAlert(transferErrorMessage, text);
}

void TransferTextController::joinGivenUpPieces(quint64 dictation, const QString& text)
{
    GivenUpPieces& pieces = m_givenUpPieces[dictation];
    const QString before = *pieces.together;
    pieces.own += text;
    *pieces.together += text;
    const QString& kept = *pieces.together;
    // The alert about them may still be up: the clipboard it speaks of holds them all.
    for (auto it = m_alertTexts.rbegin(); it != m_alertTexts.rend(); ++it) {
        if (*it == before) {
            *it = kept;
            if (it == m_alertTexts.rbegin()) {
                m_givenUp = kept;
                if (!m_delivering) {
                    writePasteboard(kept);
                }
            }
            return;
        }
    }
    m_givenUp = kept;
    copyToClipboard(kept);
}

void TransferTextController::finishWithAlert(const QString& message, const std::optional<QString>& clipboardText)
{
    // The alert waits for the user, and its event loop runs the other deliveries meanwhile: they go out, each
    // putting the alert's text back on the clipboard once its own has been taken.
    m_wroteClipboard = false;
    const int generation = m_generation;
    if (clipboardText) {
        m_alertTexts.push_back(*clipboardText);
        m_givenUp = *clipboardText;
    }
    finish();
    DialogHelpers::showAlert(transferErrorTitle, message);
    if (generation != m_generation || !clipboardText) {
        return;
    }
    m_alertTexts.pop_back();
    if (m_alertTexts.empty() && m_clipboardAfterAlerts) {
        copyToClipboard(*std::exchange(m_clipboardAfterAlerts, std::nullopt));
    }
}

void TransferTextController::finishWhenServed(int servedBefore, double deadline)
{
    Platform& platform = Platform::current();
    if (platform.pasteboard().servedCount() > servedBefore) {
        finish();
        return;
    }
    if (platform.scheduler().now() >= deadline) {
        LOG_WARNING(QStringLiteral("The target did not fetch the pasted text"));
        finish();
        return;
    }
    const int generation = m_generation;
    platform.scheduler().after(pasteFetchPollSeconds, [this, generation, servedBefore, deadline] {
        if (generation == m_generation) {
            finishWhenServed(servedBefore, deadline);
        }
    });
}

void TransferTextController::finishAfterRemotePaste()
{
    const int generation = m_generation;
    RDPPasteScripts::whenIdle([this, generation] {
        if (generation == m_generation) {
            finish();
        }
    });
}

void TransferTextController::finish()
{
    if (std::exchange(m_wroteClipboard, false) && !m_alertTexts.empty()) {
        // An alert still asks the user to paste its text.
        writePasteboard(m_alertTexts.back());
        m_givenUp = m_alertTexts.back();
    }
    m_delivering = false;
    m_currentText.clear();
    runNext();
    if (!m_delivering) {
        giveFocusBack();
        // The pastes are out: the history they added can go to disk now, all in one write.
        UserFunctionHelper::saveClipboardHistory();
        if (!m_queue.empty()) {
            // Pieces still wait for their window, and perhaps more behind them: not idle yet.
            return;
        }
        // A call may hand over another delivery; it then waits for that one too.
        auto calls = std::exchange(m_idleCalls, {});
        for (auto& call : calls) {
            if (m_delivering) {
                m_idleCalls.push_back(std::move(call));
            } else {
                call();
            }
        }
    }
}

bool TransferTextController::isDelivering() const
{
    return m_delivering ||
           std::any_of(m_queue.begin(), m_queue.end(), [](const Delivery& delivery) { return delivery.waiting; });
}

void TransferTextController::whenIdle(std::function<void()> call)
{
    if (isDelivering() || !m_queue.empty()) {
        m_idleCalls.push_back(std::move(call));
        return;
    }
    call();
}

void TransferTextController::noteActivation(const Workspace::Application& target)
{
    ++m_activationSerial;
    const std::optional<Workspace::Application> front = Platform::current().workspace().frontmostApplication();
    if (!m_broughtUp || !front || !Workspace::isSameWindow(*front, *m_broughtUp)) {
        // Not one our pastes put in front: the user is there. Our own windows are nothing to go back to.
        m_userWindow = front && !isIgnored(*front) ? front : std::nullopt;
    }
    m_broughtUp = target;
}

void TransferTextController::giveFocusBack()
{
    if (!m_broughtUp) {
        return;
    }
    Platform& platform = Platform::current();
    Workspace& workspace = platform.workspace();
    // Nothing to go back to, or the user has moved on since the paste: their move stands.
    if (!m_userWindow || Workspace::isSameWindow(*m_userWindow, *m_broughtUp) ||
        !workspace.hasKeyboardFocus(*m_broughtUp) || !workspace.activate(*m_userWindow)) {
        forgetActivation();
        return;
    }
    LOG_INFO(QStringLiteral("The focus goes back to ") + m_userWindow->name);
    // Until the window manager has served it, the pasted window in front is still ours, not the user's choice.
    awaitFocusBack(*m_userWindow, m_activationSerial, platform.scheduler().now() + focusWaitLimitSeconds);
}

void TransferTextController::awaitFocusBack(const Workspace::Application& userWindow, int serial, double deadline)
{
    if (serial != m_activationSerial) {
        // A later paste took over the record.
        return;
    }
    Platform& platform = Platform::current();
    if (platform.workspace().hasKeyboardFocus(userWindow) || platform.scheduler().now() >= deadline) {
        forgetActivation();
        return;
    }
    const int generation = m_generation;
    platform.scheduler().after(focusWaitPollSeconds, [this, generation, userWindow, serial, deadline] {
        if (generation == m_generation) {
            awaitFocusBack(userWindow, serial, deadline);
        }
    });
}

void TransferTextController::forgetActivation()
{
    m_broughtUp.reset();
    m_userWindow.reset();
}

bool TransferTextController::writePasteboard(const QString& text)
{
    Pasteboard& pasteboard = Platform::current().pasteboard();
    pasteboard.clear();
    if (!pasteboard.setText(text)) {
        LOG_ERROR(QStringLiteral("Unable to write the text to the clipboard"));
        return false;
    }
    return true;
}

std::vector<TransferTextController::Undelivered> TransferTextController::takeUndelivered()
{
    // In the order they were handed over: pieces waiting for their window came before the delivery under way.
    std::vector<std::pair<quint64, Undelivered>> handedOver;
    if (m_delivering && !m_currentText.isEmpty()) {
        handedOver.push_back({m_currentSerial, {m_currentText, m_currentDictation}});
    }
    for (const Delivery& delivery : m_queue) {
        if (!delivery.text.isEmpty()) {
            handedOver.push_back(
                {delivery.serial, {delivery.text, delivery.kind == Kind::Direct ? delivery.dictation : 0}});
        }
    }
    std::stable_sort(handedOver.begin(), handedOver.end(),
                     [](const auto& first, const auto& second) { return first.first < second.first; });
    std::vector<Undelivered> texts;
    for (auto& [serial, undelivered] : handedOver) {
        texts.push_back(std::move(undelivered));
    }
    // Steps still scheduled for the delivery under way, and the pieces' next tries, do nothing now.
    ++m_generation;
    m_queue.clear();
    m_delivering = false;
    m_currentText.clear();
    m_idleCalls.clear();
    return texts;
}

std::optional<QString> TransferTextController::givenUpOnClipboard() const
{
    if (m_givenUp && Platform::current().pasteboard().text() == *m_givenUp) {
        return m_givenUp;
    }
    return std::nullopt;
}

QString TransferTextController::piecesGivenUp(quint64 dictation) const
{
    const auto found = m_givenUpPieces.find(dictation);
    return found == m_givenUpPieces.end() ? QString() : found->second.own;
}

void TransferTextController::resetForTesting()
{
    ++m_generation;
    m_idleCalls.clear();
    m_queue.clear();
    m_delivering = false;
    m_wroteClipboard = false;
    m_alertTexts.clear();
    m_clipboardAfterAlerts.reset();
    m_givenUpPieces.clear();
    m_givenUp.reset();
    m_lastFocusedApplication.reset();
    m_lastSNSContext.clear();
    forgetActivation();
    RDPPasteScripts::resetForTesting();
}
