/*
 * Runs the shortcut picker. It loads the list through the service, shows DataManager's cached
 * shortcuts in a table and keeps m_shortcutsList row for row with it, so a double click or the
 * table key runs exactly the record of that row. The Target callbacks do the outside work:
 * remembering the frontmost application, pasting and opening a template. When the
 * pollForLastTarget setting is on, a scheduler timer calls setLastFocusedWindow every
 * targetPollInterval while the picker is open. Running a shortcut, hiding the window or destroying
 * it cancels that timer.
 */
#include "lists/ShortcutsPopupController.h"

#include <QCheckBox>
#include <QPointer>
#include <QTableWidget>

#include "core/AppMenu.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "core/SettingsKeys.h"
#include "core/WindowPlacement.h"
#include "lists/ListWindowKeys.h"
#include "lists/ShortcutNetworkService.h"
#include "lists/ShortcutTable.h"
#include "platform/Platform.h"
#include "ui_ShortcutsPopupController.h"

const QStringList ShortcutsPopupController::columns = {QStringLiteral("type"), QStringLiteral("name"),
                                                       QStringLiteral("action"), QStringLiteral("ownerType")};

namespace {

// How the log has always shown an optional name.
QString optionalText(const std::optional<QString>& text)
{
    // For example, a name "Notes" is logged as Optional("Notes"), and no name as nil.
    return text ? QStringLiteral("Optional(\"%1\")").arg(*text) : QStringLiteral("nil");
}

} // namespace

ShortcutsPopupController::ShortcutsPopupController(Target target, QWidget* parent)
    : ShortcutsPopupController(std::move(target), ShortcutNetworkService::shared(), parent)
{
}

ShortcutsPopupController::ShortcutsPopupController(Target target, ShortcutNetworkService& service, QWidget* parent)
    : BaseVC(parent), m_ui(std::make_unique<Ui::ShortcutsPopupController>()), m_target(std::move(target)),
      m_service(service)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("shortcutPopupWindow"));
    connect(m_ui->showOrgCheckBox, &QCheckBox::toggled, this, [this] { showOrgChange(); });
    connect(m_ui->tableView, &QTableWidget::doubleClicked, this,
            [this](const QModelIndex& index) { tableViewDoubleClick(index.isValid() ? index.row() : -1); });
    ListWindowKeys::closeOnEscape(this);
    AppMenu::attachMenuBar(this);
    // The table's key runs the current row the same way a double click does. No second action is
    // given.
    ListWindowKeys::tableKeys(m_ui->tableView, [this] { tableViewDoubleClick(m_ui->tableView->currentRow()); }, {});
    ShortcutTable::fitColumns(m_ui->tableView, columns);
}

ShortcutsPopupController::~ShortcutsPopupController()
{
    stopTimer();
}

ShortcutsPopupController* ShortcutsPopupController::openWindow(Target target)
{
    // Unlike the list window, no picker is reused: each call builds a new window.
    auto* window = new ShortcutsPopupController(std::move(target));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // It keeps no place of its own: it opens beside the microphone window each time, as the clipboard history does
    // until it has one, rather than wherever the window manager finds room.
    WindowPlacement::centreNearMicrophone(window);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QTableWidget* ShortcutsPopupController::tableView() const
{
    return m_ui->tableView;
}

bool ShortcutsPopupController::isTargetPolling() const
{
    // An id of 0 means no timer. A nonzero id counts only while the scheduler still reports it
    // active.
    return m_timer != 0 && Platform::current().scheduler().isActive(m_timer);
}

void ShortcutsPopupController::viewDidLoad()
{
    BaseVC::viewDidLoad();
    ShortcutTable::fill(m_ui->tableView, columns, {});
    QPointer<ShortcutsPopupController> self(this);
    m_service.getShortcuts([self](bool loaded) {
        // After a failed load the empty table stays. The log line is written even after the window
        // has closed, but the table is filled only while it exists.
        if (!loaded) {
            LOG_ERROR(QStringLiteral("LoadShortcuts failed"));
            return;
        }
        if (self) {
            self->loadTable();
        }
        LOG_INFO(QStringLiteral("LoadShortcuts was successful"));
    });
    // The target is remembered once at load, whether or not polling is on.
    if (m_target.setLastFocusedWindow) {
        m_target.setLastFocusedWindow();
    }
    if (Defaults::get(SettingsKeys::pollForLastTarget)) {
        LOG_DEBUG(QStringLiteral("Starting Shortcuts Popup Timer"));
        // The timer's callback uses this and is parented to the window; stopTimer cancels it on
        // disappearing and again in the destructor. The direct call that follows sets the target
        // without waiting for the first interval.
        m_timer = Platform::current().scheduler().every(
            targetPollInterval, [this] { updateTargetWindow(); }, this);
        updateTargetWindow();
    }
}

void ShortcutsPopupController::viewWillDisappear()
{
    BaseVC::viewWillDisappear();
    if (m_timer != 0) {
        LOG_DEBUG(QStringLiteral("Invalidating target polling timer"));
    }
    // Whatever the setting says now: a timer left running would move the paste target for the rest of the run.
    stopTimer();
}

void ShortcutsPopupController::stopTimer()
{
    // The scheduler is called only while a platform is installed. The id is cleared in every case,
    // so a second call does nothing.
    if (m_timer != 0 && Platform::isInstalled()) {
        Platform::current().scheduler().cancel(m_timer);
    }
    m_timer = 0;
}

void ShortcutsPopupController::loadTable()
{
    const QList<Shortcuts> cached = DataManager::shared().localShortcutList.value_or(QList<Shortcuts>());
    m_shortcutsList = ShortcutTable::rows(cached, m_ui->showOrgCheckBox->isChecked());
    ShortcutTable::fill(m_ui->tableView, columns, m_shortcutsList);
}

void ShortcutsPopupController::showOrgChange()
{
    loadTable();
}

void ShortcutsPopupController::updateTargetWindow()
{
    if (m_target.setLastFocusedWindow) {
        m_target.setLastFocusedWindow();
    }
}

void ShortcutsPopupController::tableViewDoubleClick(int row)
{
    if (row < 0 || row >= m_shortcutsList.size()) {
        return;
    }
    // The chosen record itself runs, not the first shortcut that happens to share its name.
    const Shortcuts chosen = m_shortcutsList.at(row);
    // quickTypeName is optional: an unset kind matches neither branch and is logged as unknown.
    // The target is set again just before pasting.
    if (chosen.quickTypeName == ShortcutNetworkService::insertKind) {
        if (m_target.setLastFocusedWindow) {
            m_target.setLastFocusedWindow();
        }
        const std::optional<QString> name = m_target.targetName ? m_target.targetName() : std::nullopt;
        LOG_DEBUG(QStringLiteral("Attempting to transfer text to: ") + optionalText(name));
        if (m_target.pasteToPreviousWindow) {
            m_target.pasteToPreviousWindow(chosen.writtenForm.value_or(QString()));
        }
    } else if (chosen.quickTypeName == ShortcutNetworkService::templateKind) {
        if (m_target.openTemplate) {
            m_target.openTemplate(chosen.writtenForm.value_or(QString()));
        } else {
            // Without an openTemplate callback, the template is requested by its spoken name
            // through the notification, not by its text.
            NotificationCenter::shared().post(
                NotificationNames::externalSCCall,
                {{NotificationUserInfoKeys::shortcutName, chosen.spokenForm.value_or(QString())}});
        }
    } else {
        LOG_WARNING(QStringLiteral("Unknown Shortcut Type"));
    }
    if (m_timer != 0) {
        LOG_DEBUG(QStringLiteral("Invalidating Shortcuts Popup Timer"));
    }
    // Every branch, the unknown kind included, stops polling and closes the picker.
    stopTimer();
    window()->close();
}

void ShortcutsPopupController::refreshTable()
{
    // The load replaces the cache and the stored list only. This picker's table is not refilled
    // from it here.
    m_service.getShortcuts([](bool loaded) {
        LOG_INFO(loaded ? QStringLiteral("LoadShortcuts was successful") : QStringLiteral("LoadShortcuts failed."));
    });
}
