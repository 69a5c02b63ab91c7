#include "dictation/ScratchPadController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <cmath>

#include "core/AppDelegate.h"
#include "core/AppMenu.h"
#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/KeyBoardManager.h"
#include "core/Log.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "core/UserFunctionHelper.h"
#include "core/WindowPlacement.h"
#include "core/WindowPositions.h"
#include "dictation/Dictation.h"
#include "dictation/MicViewControllerDelegateHelper.h"
#include "dictation/TransferTextController.h"
#include "lists/ListWindowKeys.h"
#include "platform/Platform.h"
#include "ui_ScratchPadController.h"

const QString ScratchPadController::idleTitle = QStringLiteral("Scratchpad");
const QString ScratchPadController::dictatingTitle = QStringLiteral("Scratchpad - Dictation In Progress");
const QString ScratchPadController::closeQuestion =
    QStringLiteral("There is text on the scratchpad which will get deleted if you close this window. Continue?");
const QString ScratchPadController::keptTextKey = QStringLiteral("scratchpadTextKeptAtQuit");

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The system font at the size the user chose for the scratch pad.
QFont scratchpadFont()
{
    double size = UserDefaults::standard().doubleValue(SettingsKeys::scratchPadFontSize.name());
    if (!std::isfinite(size) || size <= 0) {
        // A size the font cannot take would leave the text unreadable.
        size = SettingsKeys::scratchPadFontSize.defaultValue(UserDefaults::standard());
    }
    QFont font = QApplication::font();
    font.setPointSizeF(size);
    return font;
}

QTextCharFormat colouredFormat(const QColor& colour)
{
    QTextCharFormat format;
    format.setForeground(colour);
    format.setFont(scratchpadFont());
    return format;
}

void colourRange(QTextDocument* document, int from, int to, const QColor& colour)
{
    QTextCursor cursor(document);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(colouredFormat(colour));
}

} // namespace

ScratchPadController::ScratchPadController(QWidget* parent)
    : BaseVC(parent, parent ? Qt::WindowFlags{} : (Qt::Window | Qt::WindowStaysOnTopHint)),
      m_ui(std::make_unique<Ui::ScratchPadController>())
{
    m_ui->setupUi(this);
    connect(m_ui->transferText, &QPushButton::clicked, this, &ScratchPadController::transferTextBtn);
    connect(m_ui->scratchPadTextview, &QTextEdit::cursorPositionChanged, this,
            &ScratchPadController::textViewDidChangeSelection);
    connect(m_ui->scratchPadTextview, &QTextEdit::selectionChanged, this,
            &ScratchPadController::textViewDidChangeSelection);
    m_ui->scratchPadTextview->viewport()->installEventFilter(this);
    connect(m_ui->scratchPadTextview->document(), &QTextDocument::contentsChange, this,
            &ScratchPadController::textDidChange);
    // Closes as the title bar's button does, the question about its text included; the text field has no use
    // for Escape.
    ListWindowKeys::closeOnEscape(this);
    AppMenu::attachMenuBar(this);
}

ScratchPadController::~ScratchPadController()
{
    stopTargetTimer();
}

ScratchPadController* ScratchPadController::openWindow(const QString& text, MicViewControllerDelegateHelper* delegate)
{
    auto* controller = new ScratchPadController();
    controller->setAttribute(Qt::WA_DeleteOnClose);
    controller->setTextOnScratchpad(text);
    controller->setMcDelegate(delegate);
    if (!WindowPositions::hasSavedPosition(WindowPositions::kScratchpadView)) {
        // Dictation goes on while it is open: beside the microphone window, whose button stops it.
        WindowPlacement::centreNearMicrophone(controller);
    }
    controller->show();
    controller->raise();
    controller->activateWindow();
    return controller;
}

void ScratchPadController::setMcDelegate(MicViewControllerDelegateHelper* delegate)
{
    m_mcDelegate = delegate;
    m_mcDelegateObject = dynamic_cast<QObject*>(delegate);
    m_mcDelegateIsObject = !m_mcDelegateObject.isNull();
}

MicViewControllerDelegateHelper* ScratchPadController::mcDelegate() const
{
    if (m_mcDelegateIsObject && m_mcDelegateObject.isNull()) {
        return nullptr;
    }
    return m_mcDelegate;
}

QString ScratchPadController::content() const
{
    return m_ui->scratchPadTextview->toPlainText();
}

QTextEdit* ScratchPadController::textView() const
{
    return m_ui->scratchPadTextview;
}

QPushButton* ScratchPadController::transferButton() const
{
    return m_ui->transferText;
}

bool ScratchPadController::isTargetTimerRunning() const
{
    return m_focusedAppCheckTime && Platform::current().scheduler().isActive(*m_focusedAppCheckTime);
}

void ScratchPadController::viewDidLoad()
{
    BaseVC::viewDidLoad();
    m_ui->scratchPadTextview->setFont(scratchpadFont());
    m_ui->scratchPadTextview->setTextInteractionFlags(Qt::TextEditorInteraction);
    applyDictationLook(false);
    if (Defaults::get(SettingsKeys::pollForLastTarget)) {
        m_focusedAppCheckTime = Platform::current().scheduler().every(
            targetCheckInterval, [this] { updateTargetWindow(); }, this);
        updateTargetWindow();
    }
}

void ScratchPadController::viewWillAppear()
{
    BaseVC::viewWillAppear();
    m_window = window();
    m_window->installEventFilter(this);
    if (!m_textOnScratchpad.isEmpty()) {
        const QString text = removingDisallowedCharacters(m_textOnScratchpad);
        applyContent(text);
        m_holdingText = text;
        m_fields.setBracketsArray(ScratchpadFields::findBracket(text));
        nextField();
    } else {
        m_ui->transferText->setEnabled(false);
    }
}

void ScratchPadController::viewDidAppear()
{
    BaseVC::viewDidAppear();
    if (!m_window) {
        LOG_WARNING(QStringLiteral("Error restoring scratchpad window position"));
        return;
    }
    const WindowPositions::Saved saved = WindowPositions::restoreWindowPosition(WindowPositions::kScratchpadView);
    if (saved.screen) {
        switch (WindowPositions::placeWindow(m_window, WindowPositions::kScratchpadView)) {
        case WindowPositions::Outcome::Restored:
            LOG_INFO(QStringLiteral("Found last screen. Inserting at coordinates"));
            break;
        case WindowPositions::Outcome::OtherScreen:
            LOG_INFO(QStringLiteral("Couldn't find previous screen ") + *saved.screen +
                     QStringLiteral(", inserting at default"));
            WindowPositions::moveFrameTo(m_window, QPoint(30, 30));
            break;
        case WindowPositions::Outcome::NothingSaved:
            break;
        }
    }
    Platform::current().scheduler().after(
        sizeAdjustDelay, [this] { adjustSizeForLongText(); }, this);
}

void ScratchPadController::adjustSizeForLongText()
{
    if (!m_window || content().size() < wideTextLength) {
        return;
    }
    QTextDocument* document = m_ui->scratchPadTextview->document();
    int height = static_cast<int>(std::ceil(document->size().height())) + 100;
    // The window system would not let a window grow past the screen either; keep the Transfer button reachable.
    if (const QScreen* screen = m_window->screen()) {
        height = std::min(height, screen->availableGeometry().height());
    }
    m_window->resize(wideWidth, height);
}

void ScratchPadController::viewWillDisappear()
{
    BaseVC::viewWillDisappear();
    if (!m_window) {
        LOG_WARNING(QStringLiteral("Error saving scratchpad window position"));
    } else {
        WindowPositions::saveFrameOf(m_window, WindowPositions::kScratchpadView);
    }
    TransferTextController::shared().clearLastSNSContext();
    stopTargetTimer();
    LOG_DEBUG(QStringLiteral("Invalidating window check in scratchpad"));
    if (MicViewControllerDelegateHelper* delegate = mcDelegate()) {
        delegate->scratchpadClosed();
    }
}

void ScratchPadController::stopTargetTimer()
{
    if (m_focusedAppCheckTime) {
        if (Platform::isInstalled()) {
            Platform::current().scheduler().cancel(*m_focusedAppCheckTime);
        }
        m_focusedAppCheckTime.reset();
    }
}

void ScratchPadController::updateTargetWindow()
{
    TransferTextController::shared().setLastFocusedWindow();
}

bool ScratchPadController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->scratchPadTextview->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_pressPoint = mouse->position().toPoint();
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint point = mouse->position().toPoint();
            // A drag that selects text is not a click.
            if (mouse->button() == Qt::LeftButton && m_pressPoint &&
                (point - *m_pressPoint).manhattanLength() < QApplication::startDragDistance()) {
                singleClickGesture(point);
            }
            m_pressPoint.reset();
        }
    } else if (watched == m_window && event->type() == QEvent::Close) {
        if (!windowShouldClose()) {
            event->ignore();
            return true;
        }
    }
    return BaseVC::eventFilter(watched, event);
}

bool ScratchPadController::windowShouldClose()
{
    if (content().isEmpty()) {
        return true;
    }
    if (quittingUnattended()) {
        return keepTextAtUnattendedQuit();
    }
    LOG_DEBUG(QStringLiteral("In windowShouldClose Method in scratchpad"));
    const bool close = DialogHelpers::confirm(closeQuestion, QStringLiteral("OK"), QStringLiteral("Cancel"));
    // The session may end while the question is up: it is closed unanswered, and the text must outlive the program.
    if (quittingUnattended()) {
        return keepTextAtUnattendedQuit();
    }
    return close;
}

bool ScratchPadController::quittingUnattended()
{
    const AppDelegate* app = AppDelegate::shared();
    return app && app->isQuittingUnattended();
}

bool ScratchPadController::keepTextAtUnattendedQuit()
{
    // Nobody is there to answer, and the session would end the program, text and all, while it waited.
    if (Defaults::get(SettingsKeys::enableClipboardHistory)) {
        LOG_INFO(QStringLiteral("Quitting with text on the scratchpad; it is kept in the clipboard history"));
        UserFunctionHelper::addToClipboardHistory(content());
        UserFunctionHelper::saveClipboardHistory();
    } else {
        // The user keeps no history: the text waits for the next start, which gives it back and forgets it.
        LOG_INFO(QStringLiteral("Quitting with text on the scratchpad; it is kept for the next start"));
        // Added to what the file holds: another copy ending at the same time keeps its text there too.
        UserDefaults::standard().appendText(keptTextKey, content(), QStringLiteral("\n"));
    }
    return true;
}

std::optional<QString> ScratchPadController::takeKeptText()
{
    // Taken from the file as it is now: a text another copy kept after this one started is given back as well.
    const std::optional<QVariant> kept = UserDefaults::standard().take(keptTextKey);
    if (!kept || kept->typeId() != QMetaType::QString || kept->toString().isEmpty()) {
        return std::nullopt;
    }
    return kept->toString();
}

void ScratchPadController::textViewDidChangeSelection()
{
    QTextEdit* view = m_ui->scratchPadTextview;
    view->setFocus(Qt::OtherFocusReason);
    const QString text = content();
    takeContextAt(view->textCursor().selectionStart());
    // While a dictation's results are being inserted the text they are inserted into must stay as it was, whatever
    // the insertion does to the selection.
    if (!m_isDictationStarted && m_newScratchPadSession) {
        m_holdingText = text;
    }
    m_fields.setBracketsArray(ScratchpadFields::findBracket(text));
}

void ScratchPadController::takeContextAt(int caret)
{
    const QString context = ScratchpadFields::contextBeforeCaret(content(), caret);
    TransferTextController::shared().setLastSNSContext(context);
    LOG_DEBUG(QStringLiteral("snsContext saved as: ") + context);
}

void ScratchPadController::singleClickGesture(const QPoint& point)
{
    LOG_DEBUG(QStringLiteral("User clicked and placed cursor with scratchpad text"));
    m_fields.clearFieldKind();
    QTextEdit* view = m_ui->scratchPadTextview;
    view->setFocus(Qt::MouseFocusReason);
    const int caret = ScratchpadFields::clampPosition(content(), view->cursorForPosition(point).position());
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(caret);
    view->setTextCursor(cursor);
    takeContextAt(caret);
}

void ScratchPadController::applyContent(const QString& text)
{
    m_ui->scratchPadTextview->setPlainText(text);
}

void ScratchPadController::processText(const Dictation& dictObj)
{
    m_lastTextLength = 0;
    if (!dictObj.data) {
        LOG_DEBUG(QStringLiteral("No data received in notification"));
        return;
    }
    const DataObject& data = *dictObj.data;
    if (m_newScratchPadSession) {
        m_ui->transferText->setEnabled(false);
        m_newScratchPadSession = false;
        deleteSelectedText();
        m_holdingText = content();
        m_startingCaretLocation =
            ScratchpadFields::clampPosition(m_holdingText, m_ui->scratchPadTextview->textCursor().selectionStart());
        m_liveText.begin(m_startingCaretLocation);
        LOG_DEBUG(QStringLiteral(
                      "**SCRATCHPAD DEBUGGING**-Cursor location on start dictation prior to deleting selected text: ") +
                  QString::number(m_startingCaretLocation));
    }

    const bool finalResult = data.textDone.value_or(true);
    QString text;
    if (!finalResult) {
        text = data.text.value_or(QString());
    } else {
        // Direct Text types partial text into the target only when no scratch pad is open; here the final text is
        // what the user dictated into the scratch pad, so it goes in whatever that setting says.
        text = data.substitutedText.value_or(QString());
        LOG_DEBUG(QStringLiteral("Substituted text in Scratchpad Controller is: ") + text);
        TransferTextController::shared().setLastSNSContext(
            ScratchpadFields::lastCharacters(text, ScratchpadFields::contextWindow));
        if (Defaults::get(SettingsKeys::enableClipboardHistory)) {
            UserFunctionHelper::addToClipboardHistory(text);
        }
    }
    m_lastTextLength = static_cast<int>(text.size());
    // The result's own text, its trailing blank included; it goes in place of the dictation's text so far only, so
    // that whatever the user writes elsewhere in the pad meanwhile stays.
    const QString dictated = ScratchpadFields::buildScratchpadText(QString(), text, 0, m_fields.inDoubleBracket());
    const bool finishes = data.textDone.value_or(false);
    const int textLength = m_lastTextLength;
    Platform::current().scheduler().after(
        0.0, [this, dictated, textLength, finishes] { applyResult(dictated, textLength, finishes); }, this);
}

void ScratchPadController::applyResult(const QString& dictated, int textLength, bool finishes)
{
    QTextEdit* view = m_ui->scratchPadTextview;
    if (!m_liveText.isActive()) {
        // The dictation this result belongs to has already finished here: the result starts a text of its own at
        // the caret, as a first result does.
        m_newScratchPadSession = false;
        m_ui->transferText->setEnabled(false);
        m_liveText.begin(ScratchpadFields::clampPosition(content(), view->textCursor().selectionStart()));
    }
    // Positions, not a cursor: a cursor would move along with the replacement.
    const int anchorBefore = view->textCursor().anchor();
    const int positionBefore = view->textCursor().position();
    // The caret at the end of the dictation's text is the dictation's own: it goes along, as the first result takes
    // the caret it is inserted at along. Once the user has deleted all the dictation's text, a caret there is the
    // user's and stays.
    const bool caretFollowsDictation = anchorBefore == positionBefore && positionBefore == m_liveText.end() &&
                                       (!m_liveText.hasResult() || m_liveText.end() > m_liveText.start());
    const LiveDictationText::Replacement replacement = m_liveText.plan(content(), dictated);
    int anchor = m_liveText.map(replacement, anchorBefore);
    int position = m_liveText.map(replacement, positionBefore);
    if (caretFollowsDictation) {
        // The caret the dictation carries along goes one character past its text: after the blank, or, in a double
        // field, after the first closing bracket.
        position = replacement.from + textLength + 1;
        if (replacement.dictatedLength < static_cast<int>(replacement.text.size())) {
            // The user's characters that stood inside the dictation's text follow it: the caret stays after them.
            position = replacement.from + static_cast<int>(replacement.text.size());
        }
        anchor = position;
    }
    {
        m_applyingResult = true;
        QTextDocument* document = view->document();
        // Results are no steps of the user's undo, as when the whole text was set anew.
        const bool undo = document->isUndoRedoEnabled();
        document->setUndoRedoEnabled(false);
        QTextCursor cursor(document);
        cursor.setPosition(replacement.from);
        cursor.setPosition(replacement.from + replacement.length, QTextCursor::KeepAnchor);
        cursor.insertText(replacement.text);
        document->setUndoRedoEnabled(undo);
        m_applyingResult = false;
    }
    m_liveText.applied(replacement);
    if (finishes) {
        finishDictation();
    }
    setSelection(anchor, position);
}

void ScratchPadController::textDidChange(int position, int removed, int added)
{
    const QString now = content();
    if (!m_applyingResult && now != m_lastSeenText) {
        m_liveText.userChange(m_lastSeenText, now, {position, removed, added});
    }
    m_lastSeenText = now;
}

int ScratchPadController::startingCaretLocation() const
{
    return m_liveText.isActive() ? m_liveText.start() : m_startingCaretLocation;
}

void ScratchPadController::insertTemplate(const QString& templateText)
{
    const QString text = removingDisallowedCharacters(templateText);
    LOG_INFO(QStringLiteral("Inserting a template into the open scratchpad"));
    if (text.isEmpty()) {
        return;
    }
    if (!m_newScratchPadSession) {
        // The results still to come replace the dictation's own text only: the template goes in at the end, after
        // the dictation's place, and the caret stays where the user has it.
        QTextEdit* view = m_ui->scratchPadTextview;
        // Positions, not a cursor: a cursor would move along with the insertion.
        const int anchor = view->textCursor().anchor();
        const int position = view->textCursor().position();
        QTextCursor cursor(view->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        setSelection(anchor, position);
        return;
    }
    const QString current = content();
    // Never inside a field: its brackets would take the template in and the field would no longer be one.
    const int at = ScratchpadFields::outsideFields(current, m_ui->scratchPadTextview->textCursor().selectionEnd());
    applyContent(current.left(at) + text + current.mid(at));
    const int end = at + static_cast<int>(text.size());
    m_holdingText = content();
    m_ui->transferText->setEnabled(true);
    m_fields.setBracketsArray(ScratchpadFields::findBracket(content()));
    if (const std::optional<Bracket> field = m_fields.selectFirstFieldIn(at, end)) {
        highlightField(*field);
        return;
    }
    setCaretPosition(end);
}

void ScratchPadController::finishDictation()
{
    m_holdingText = content();
    m_newScratchPadSession = true;
    m_liveText.stop();
    QPalette palette = m_ui->scratchPadTextview->palette();
    palette.setColor(QPalette::Base, Qt::white);
    m_ui->scratchPadTextview->setPalette(palette);
    m_ui->transferText->setEnabled(true);
    if (m_fields.inDoubleBracket()) {
        Platform::current().scheduler().after(
            nextFieldDelay, [this] { nextField(); }, this);
    }
}

void ScratchPadController::deleteSelectedText()
{
    QTextCursor cursor = m_ui->scratchPadTextview->textCursor();
    const QString text = content();
    const int start = ScratchpadFields::clampPosition(text, cursor.selectionStart());
    const int end = ScratchpadFields::clampPosition(text, cursor.selectionEnd());
    const QString selected = text.mid(start, end - start);
    LOG_DEBUG(QStringLiteral("Selected text is: ") + selected + QStringLiteral(" and we should delete it"));
    if (selected.isEmpty()) {
        return;
    }
    cursor.removeSelectedText();
    m_ui->scratchPadTextview->setTextCursor(cursor);
    m_holdingText = content();
    LOG_DEBUG(QStringLiteral("**SCRATCHPAD DEBUGGING**-Text after we should have deleted ") + selected +
              QStringLiteral(" is ") + m_holdingText);
}

void ScratchPadController::setCaretPosition(int insertPoint)
{
    setSelection(insertPoint, insertPoint);
}

void ScratchPadController::setSelection(int anchor, int position)
{
    LOG_INFO(QStringLiteral("Setting caret position in scratchpad"));
    QTextEdit* view = m_ui->scratchPadTextview;
    const QString text = content();
    colourRange(view->document(), 0, static_cast<int>(text.size()), Qt::black);
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(ScratchpadFields::clampPosition(text, anchor));
    cursor.setPosition(ScratchpadFields::clampPosition(text, position), QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    view->setCurrentCharFormat(colouredFormat(Qt::black));
}

void ScratchPadController::highlightField(const Bracket& bracket)
{
    QTextEdit* view = m_ui->scratchPadTextview;
    const QString text = content();
    colourRange(view->document(), 0, static_cast<int>(text.size()), Qt::black);
    const int start = ScratchpadFields::clampPosition(text, bracket.insideStart());
    const int end =
        std::max(start, ScratchpadFields::clampPosition(text, bracket.insideStart() + bracket.insideLength()));
    colourRange(view->document(), start, end, Qt::blue);
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
}

void ScratchPadController::nextField()
{
    if (const std::optional<Bracket> field = m_fields.nextField()) {
        highlightField(*field);
    }
}

void ScratchPadController::previousField()
{
    if (const std::optional<Bracket> field = m_fields.previousField()) {
        highlightField(*field);
    }
}

void ScratchPadController::moveField(FieldMove direction)
{
    direction == FieldMove::next ? nextField() : previousField();
}

void ScratchPadController::setDictationUI(bool started)
{
    Platform::current().scheduler().after(
        0.0, [this, started] { applyDictationLook(started); }, this);
}

void ScratchPadController::applyDictationLook(bool started)
{
    m_ui->scrollWindow->setStyleSheet(started ? QStringLiteral("QFrame#scrollWindow { border: 3px solid red; }")
                                              : QStringLiteral("QFrame#scrollWindow { border: 1px solid white; }"));
    if (m_window) {
        m_window->setWindowTitle(started ? dictatingTitle : idleTitle);
    }
}

void ScratchPadController::transferTextBtn()
{
    if (Defaults::get(SettingsKeys::transferMode) == 2) {
        const quint64 hotKey =
            static_cast<quint64>(UserDefaults::standard().integer(SettingsKeys::scratchpadHotKeyBW.name()));
        DialogHelpers::showAlert(QStringLiteral("Info"),
                                 QStringLiteral("Text transfer button click not supported in RDP Compatible mode. "
                                                "Please use defined hot key of ") +
                                     KeyBoardManager::getHotKeyNames(hotKey) +
                                     QStringLiteral(" to transfer scratchpad text"));
        return;
    }
    sendScratchpadContentsToMicController(true);
}

void ScratchPadController::sendScratchpadContentsToMicController(bool clicked)
{
    LOG_INFO(QStringLiteral("Transfer was initiated by clicking the Transfer Button? ") + boolText(clicked));
    const QString text = ScratchpadFields::textForTransfer(content());
    LOG_DEBUG(QStringLiteral("We should be sending ") + text + QStringLiteral(" to paste"));
    MicViewControllerDelegateHelper* delegate = mcDelegate();
    if (text.isEmpty()) {
        // Pasting nothing would still replace what the user has on the clipboard.
        LOG_INFO(QStringLiteral("Nothing on the scratchpad to transfer"));
    } else if (delegate) {
        delegate->transferScratchpadText(text, clicked);
    }
    applyContent(QString());
    m_holdingText.clear();
    TransferTextController::shared().clearLastSNSContext();
    if (m_window) {
        m_window->close();
    }
}
