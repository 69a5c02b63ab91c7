/*
 * Lists the stored clipboard history in a two-column table and, on a double click or Return,
 * pastes the chosen entry back into the previously focused application and closes the window. The
 * list is read once when the view loads and turned into cells by reloadData through cellText. Each
 * column is matched to its content by an identifier kept in its header item, not by its position.
 * While the poll-for-last-target setting is on, a repeating scheduler timer keeps the transfer
 * controller's remembered target current; the timer is cancelled on hide, after a delivery and in
 * the destructor. The window's frame is restored when it appears and saved when it disappears.
 */
#include "dictation/ClipboardHistory.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableWidget>
#include <QTableWidgetItem>

#include "core/AppMenu.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "core/UserFunctionHelper.h"
#include "core/WindowPlacement.h"
#include "core/WindowPositions.h"
#include "dictation/TransferTextController.h"
#include "lists/ListWindowKeys.h"
#include "platform/Platform.h"
#include "ui_ClipboardHistory.h"

// These strings are stored as UserRole data on the header items, and reloadData fills each column
// by the identifier it finds there.
const QString ClipboardHistory::itemNumberColumn = QStringLiteral("itemnum");
const QString ClipboardHistory::clipTextColumn = QStringLiteral("cliptext");

namespace {

// Seconds between refreshes of the remembered target window while polling is on.
constexpr double targetPollInterval = 1.0;

// Log text only: the quoted name, or nil when there is no target application.
QString optionalText(const std::optional<QString>& text)
{
    return text ? QStringLiteral("Optional(\"%1\")").arg(*text) : QStringLiteral("nil");
}

// The stored list only, without empty texts: nothing empty is ever delivered, but the setting's default of one
// empty text comes in with the first addition and would show as a blank row that delivers nothing.
QStringList storedClipboardHistory()
{
    // The raw stored value is read so its type can be checked; any type other than a string list
    // or a variant list gives an empty history.
    const QVariant stored = UserDefaults::standard().storedValue(SettingsKeys::clipboardHistory.name());
    QStringList out;
    if (stored.typeId() == QMetaType::QStringList) {
        out = stored.toStringList();
    } else if (stored.typeId() == QMetaType::QVariantList) {
        for (const QVariant& entry : stored.toList()) {
            // One entry that is not a string discards the whole list rather than showing part of
            // it.
            if (entry.typeId() != QMetaType::QString) {
                return {};
            }
            out.append(entry.toString());
        }
    }
    out.removeAll(QString());
    return out;
}

} // namespace

ClipboardHistory::ClipboardHistory(QWidget* parent) : BaseVC(parent), m_ui(std::make_unique<Ui::ClipboardHistory>())
{
    m_ui->setupUi(this);
    // Only these two tags tie a column to its content; a column whose header carries another
    // identifier stays blank, because cellText returns nothing for it.
    m_ui->tableClipHistory->horizontalHeaderItem(0)->setData(Qt::UserRole, itemNumberColumn);
    m_ui->tableClipHistory->horizontalHeaderItem(1)->setData(Qt::UserRole, clipTextColumn);
    m_ui->tableClipHistory->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    ListWindowKeys::closeOnEscape(this);
    AppMenu::attachMenuBar(this);
    // Return is the keyboard's double click; there is nothing to delete here.
    ListWindowKeys::tableKeys(m_ui->tableClipHistory, [this] { tableViewDoubleClick(); }, {});
}

ClipboardHistory::~ClipboardHistory()
{
    stopTimer();
}

ClipboardHistory* ClipboardHistory::openWindow()
{
    auto* window = new ClipboardHistory();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Without a saved frame the window is centred near the microphone; a saved frame is applied
    // later, in viewDidAppear.
    if (!WindowPositions::hasSavedPosition(WindowPositions::kClipboardHistory)) {
        WindowPlacement::centreNearMicrophone(window);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QTableWidget* ClipboardHistory::tableClipHistory() const
{
    return m_ui->tableClipHistory;
}

void ClipboardHistory::viewDidLoad()
{
    BaseVC::viewDidLoad();
    // Any double click in the table is the double action, also one below the last row: it acts on the selection.
    m_ui->tableClipHistory->viewport()->installEventFilter(this);
    // Read only here, so entries added while the window is open are not shown until a new window
    // is opened.
    m_clipboardHistory = storedClipboardHistory();
    reloadData();
    if (Defaults::get(SettingsKeys::pollForLastTarget)) {
        m_timer = Platform::current().scheduler().every(
            targetPollInterval, [this] { updateTargetWindow(); }, this);
        // One immediate call, so the target is noted before the first tick one second later.
        updateTargetWindow();
    }
}

void ClipboardHistory::viewWillAppear()
{
    BaseVC::viewWillAppear();
    // Asks the transfer controller to note the focused application before this window appears,
    // since that application is where a delivery will go.
    TransferTextController::shared().setLastFocusedWindow();
}

void ClipboardHistory::viewDidAppear()
{
    BaseVC::viewDidAppear();
    QWidget* frame = window();
    if (!frame) {
        LOG_ERROR(QStringLiteral("Error restoring window position"));
        return;
    }
    // Only the OtherScreen outcome leads to the fixed fallback position; any other outcome keeps
    // what placeWindow did.
    if (WindowPositions::placeWindow(frame, WindowPositions::kClipboardHistory) ==
        WindowPositions::Outcome::OtherScreen) {
        WindowPositions::moveFrameTo(frame, QPoint(30, 30));
    }
}

void ClipboardHistory::viewWillDisappear()
{
    BaseVC::viewWillDisappear();
    // Polling is stopped here only while the setting is on; the destructor cancels a timer that is
    // still left.
    if (Defaults::get(SettingsKeys::pollForLastTarget)) {
        LOG_DEBUG(QStringLiteral("Invalidating target polling timer"));
        stopTimer();
    }
    QWidget* frame = window();
    if (!frame) {
        LOG_WARNING(QStringLiteral("Error saving window position"));
        return;
    }
    WindowPositions::saveFrameOf(frame, WindowPositions::kClipboardHistory);
}

bool ClipboardHistory::eventFilter(QObject* watched, QEvent* event)
{
    // Watches the table's viewport, where the mouse events of the cells arrive.
    if (watched == m_ui->tableClipHistory->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // Let the table select what was clicked first.
        const bool handled = BaseVC::eventFilter(watched, event);
        // Queued so that the action runs after this event has been fully handled, when the
        // selection already reflects the click.
        QMetaObject::invokeMethod(
            this, [this] { tableViewDoubleClick(); }, Qt::QueuedConnection);
        return handled;
    }
    return BaseVC::eventFilter(watched, event);
}

int ClipboardHistory::numberOfRows() const
{
    return static_cast<int>(m_clipboardHistory.size());
}

std::optional<QString> ClipboardHistory::cellText(int row, const QString& columnIdentifier) const
{
    if (row < 0 || row >= numberOfRows()) {
        return std::nullopt;
    }
    if (columnIdentifier == itemNumberColumn) {
        // The row number counts from 1: row 0 shows "1".
        return QString::number(row + 1);
    }
    if (columnIdentifier == clipTextColumn) {
        return trimmingLeadingLineBreaks(m_clipboardHistory.at(row));
    }
    return std::nullopt;
}

void ClipboardHistory::reloadData()
{
    QTableWidget* table = m_ui->tableClipHistory;
    table->clearContents();
    // Rows are sized to the list first; cells for which cellText gives nothing stay empty.
    table->setRowCount(numberOfRows());
    for (int column = 0; column < table->columnCount(); ++column) {
        const QString identifier = table->horizontalHeaderItem(column)->data(Qt::UserRole).toString();
        for (int row = 0; row < numberOfRows(); ++row) {
            if (const std::optional<QString> text = cellText(row, identifier)) {
                table->setItem(row, column, new QTableWidgetItem(*text));
            }
        }
    }
}

void ClipboardHistory::tableViewDoubleClick()
{
    const QList<QTableWidgetSelectionRange> ranges = m_ui->tableClipHistory->selectedRanges();
    if (ranges.isEmpty()) {
        return;
    }
    // With several rows selected, only the top row of the first selected range is delivered.
    const int row = ranges.first().topRow();
    if (row < 0 || row >= numberOfRows()) {
        return;
    }
    // The full stored entry is delivered, including the leading line breaks its cell does not
    // show.
    const QString entry = m_clipboardHistory.at(row);
    TransferTextController& transfer = TransferTextController::shared();
    transfer.setLastFocusedWindow();
    const std::optional<Workspace::Application> target = transfer.lastFocusedApplication();
    LOG_DEBUG(QStringLiteral("Attempting to transfer text to: ") +
              optionalText(target ? std::optional<QString>(target->name) : std::nullopt));
    transfer.pasteToPreviousWindow(entry);
    // Polling is ended before the close, so the target that was just used is not replaced in the
    // meantime.
    if (Defaults::get(SettingsKeys::pollForLastTarget)) {
        stopTimer();
    }
    // This window, not whichever happens to be key: the delivery may already be bringing the target forward.
    if (QWidget* frame = window()) {
        frame->close();
    }
}

void ClipboardHistory::updateTargetWindow()
{
    TransferTextController::shared().setLastFocusedWindow();
}

bool ClipboardHistory::isPollingTarget() const
{
    // Active only when a timer id is held, a platform is installed and its scheduler still runs
    // that timer.
    return m_timer && Platform::isInstalled() && Platform::current().scheduler().isActive(*m_timer);
}

void ClipboardHistory::stopTimer()
{
    if (m_timer && Platform::isInstalled()) {
        Platform::current().scheduler().cancel(*m_timer);
    }
    // The id is dropped even when no platform is installed, so later calls do nothing.
    m_timer.reset();
}
