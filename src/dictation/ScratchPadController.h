#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "core/BaseVC.h"
#include "dictation/LiveDictationText.h"
#include "dictation/ScratchpadFields.h"
#include "platform/Scheduler.h"

class MicViewControllerDelegateHelper;
class QPushButton;
class QTextEdit;
struct Dictation;

namespace Ui {
class ScratchPadController;
}

// The scratch pad: a small floating window in which dictations collect before they go anywhere. Each result is
// inserted at the caret (replacing the selection), partial results show in place while the user speaks, bracketed
// fields are filled by moving from field to field, and the whole text is then handed to the main window in one
// transfer, which delivers it to the application that had the focus.
//
// The main window opens it (openWindow()), hands it every result while it is open, and learns of its transfer and
// its closing through the MicViewControllerDelegateHelper back link. Positions are QString indices throughout.
// Main thread only.
class ScratchPadController : public BaseVC
{
    Q_OBJECT

public:
    static constexpr double sizeAdjustDelay = 0.1;
    static constexpr double nextFieldDelay = 0.2;
    static constexpr double targetCheckInterval = 1.0;
    // A text of this many characters or more widens the window on opening.
    static constexpr int wideTextLength = 701;
    static constexpr int wideWidth = 800;
    static const QString idleTitle;
    static const QString dictatingTitle;
    static const QString closeQuestion;
    // Plain settings key: the text a quit nobody could answer found on the scratch pad while the clipboard history
    // was switched off. It waits there for the next start only.
    static const QString keptTextKey;

    // Without a parent it is a window of its own that floats above the others.
    explicit ScratchPadController(QWidget* parent = nullptr);
    ~ScratchPadController() override;

    // A new scratch pad window, deleted when it closes, showing `text` (a template, or empty) and reporting to
    // `delegate`; shown, raised and made active.
    static ScratchPadController* openWindow(const QString& text, MicViewControllerDelegateHelper* delegate);

    // Set by the opener before the window is shown.
    void setTextOnScratchpad(const QString& text) { m_textOnScratchpad = text; }
    QString textOnScratchpad() const { return m_textOnScratchpad; }
    // A weak link: when the delegate is a QObject that goes away, the scratch pad stops reporting to it.
    void setMcDelegate(MicViewControllerDelegateHelper* delegate);
    MicViewControllerDelegateHelper* mcDelegate() const;

    // True while the main window records; written only by the main window.
    bool isDictationStarted() const { return m_isDictationStarted; }
    void setIsDictationStarted(bool started) { m_isDictationStarted = started; }

    // A partial or final result of the running dictation: inserted at the dictation's insertion point in a later
    // turn of the event loop, each result replacing the previous one and nothing else. What the user writes in the
    // pad meanwhile stays where they put it, and so do their caret and selection.
    void processText(const Dictation& dictObj);
    // Field navigation (Tab / Shift-Tab, the microphone's and the phone's field commands).
    void nextField();
    void previousField();
    void moveField(FieldMove direction);
    // A template chosen while the scratch pad is open goes into it: at the caret (after the selection, which stays),
    // or after the closing brackets of the field that holds the caret, its first field selected, as on opening. While a
    // dictation's results are being inserted it goes at the end, so that the dictation keeps its place, and the caret
    // stays where it was.
    void insertTemplate(const QString& text);
    // Hands the text, without square brackets, to the main window and closes. An empty text is not handed on.
    void sendScratchpadContentsToMicController(bool clicked);
    // The recording look (red frame, "Scratchpad - Dictation In Progress") or the idle look, in a later turn.
    void setDictationUI(bool started);

    // The Transfer button.
    void transferTextBtn();
    void prevFieldKeyPressed() { previousField(); }
    // The target timer: the frontmost other application stays the delivery target while the scratch pad is open.
    void updateTargetWindow();
    // Whether the window may close now: at once when empty, otherwise after the user confirms losing the text. A quit
    // nobody can answer asks nothing: the text goes to the clipboard history, which outlives the program; with the
    // history switched off it is kept under keptTextKey instead, for takeKeptText() at the next start.
    bool windowShouldClose();
    // The text kept at such a quit, removed from the settings as it is handed over; none when nothing was kept.
    static std::optional<QString> takeKeptText();
    // Closing asks first while the scratch pad holds text.
    bool asksBeforeClosing() const override { return !content().isEmpty(); }

    QString content() const;
    QString holdingText() const { return m_holdingText; }
    // Where the running dictation's text starts (it moves along with what the user writes before it).
    int startingCaretLocation() const;
    bool newScratchPadSession() const { return m_newScratchPadSession; }
    const ScratchpadFields& fields() const { return m_fields; }
    bool isTargetTimerRunning() const;
    QTextEdit* textView() const;
    QPushButton* transferButton() const;

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool quittingUnattended();
    // The text of a quit nobody answers: into the history, or kept for the next start.
    bool keepTextAtUnattendedQuit();
    void textViewDidChangeSelection();
    void singleClickGesture(const QPoint& point);
    void finishDictation();
    void deleteSelectedText();
    void highlightField(const Bracket& bracket);
    void setCaretPosition(int insertPoint);
    // The caret at `position`, with the selection reaching back to `anchor`; the text black again, as after a caret
    // placement.
    void setSelection(int anchor, int position);
    // Puts a result's text (`textLength` characters and its blank, if any) in place of the dictation's text so far,
    // in the turn after it came.
    void applyResult(const QString& dictated, int textLength, bool finishes);
    // Every change of the text: the user's move the dictation's text along.
    void textDidChange(int position, int removed, int added);
    // Replaces the text without letting the selection changes it causes move the dictation's starting point.
    void applyContent(const QString& text);
    void takeContextAt(int caret);
    void adjustSizeForLongText();
    void applyDictationLook(bool started);
    void stopTargetTimer();

    std::unique_ptr<Ui::ScratchPadController> m_ui;
    QPointer<QWidget> m_window;
    QString m_textOnScratchpad;
    MicViewControllerDelegateHelper* m_mcDelegate = nullptr;
    // Set when the delegate is a QObject, so that its end is noticed.
    QPointer<QObject> m_mcDelegateObject;
    bool m_mcDelegateIsObject = false;
    bool m_newScratchPadSession = true;
    QString m_holdingText;
    int m_startingCaretLocation = 0;
    bool m_isDictationStarted = false;
    std::optional<Scheduler::TimerId> m_focusedAppCheckTime;
    ScratchpadFields m_fields;
    int m_lastTextLength = 0;
    LiveDictationText m_liveText;
    // The text as it stood after the last change, to tell what a change did.
    QString m_lastSeenText;
    bool m_applyingResult = false;
    std::optional<QPoint> m_pressPoint;
};
