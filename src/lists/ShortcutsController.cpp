/*
 * Runs the shortcut list window. It loads the list through the shortcut service and fills a table
 * from DataManager's cached list. It keeps m_shortcutsList as the row-for-row copy that selection,
 * editing and deleting read. The ListSelection gets each row's key from that copy, so every refill
 * runs inside its reload. A delete or a change from the add/edit window ends in reloadAfterChange,
 * which loads the list again and uploads a new grammar. Service completions reach the window
 * through a QPointer and skip the window's part once it has closed.
 */
#include "lists/ShortcutsController.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include "core/AppMenu.h"
#include "core/DataManager.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "core/WindowPlacement.h"
#include "lists/AddEditShortcutsController.h"
#include "lists/ListSelection.h"
#include "lists/ListWindowKeys.h"
#include "lists/ShortcutNetworkService.h"
#include "lists/ShortcutTable.h"
#include "ui_ShortcutsController.h"

const QStringList ShortcutsController::columns = {QStringLiteral("shortcutType"), QStringLiteral("shortcutName"),
                                                  QStringLiteral("shortcutAction"), QStringLiteral("ownerType")};

namespace {
// There is at most one list window: the QPointer clears itself when the window, deleted on close,
// goes away, so the next openWindow builds a new one.
QPointer<ShortcutsController> g_window;
}

ShortcutsController::ShortcutsController(QWidget* parent)
    : ShortcutsController(ShortcutNetworkService::shared(), parent)
{
}

ShortcutsController::ShortcutsController(ShortcutNetworkService& service, QWidget* parent)
    : BaseVC(parent), m_ui(std::make_unique<Ui::ShortcutsController>()), m_service(service)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("ShortcutsController"));
    connect(m_ui->orgCheckBox, &QCheckBox::toggled, this, [this] { checkBoxChnage(); });
    connect(m_ui->deleteButton, &QPushButton::clicked, this, [this] { deleteClick(); });
    connect(m_ui->addButton, &QPushButton::clicked, this, [this] { addShortcut(); });
    connect(m_ui->editButton, &QPushButton::clicked, this, [this] { editShortcut(); });
    ListWindowKeys::closeOnEscape(this);
    AppMenu::attachMenuBar(this);
    ListWindowKeys::tableKeys(
        m_ui->tableView, [this] { editShortcut(); }, [this] { deleteClick(); });
    ListWindowKeys::enableWithSelection(m_ui->tableView, {m_ui->editButton, m_ui->deleteButton});
    ListWindowKeys::returnPressesButtons(this);
    ShortcutTable::fitColumns(m_ui->tableView, columns);
    // A row's key is its shortcut's id as text. A row outside the copy, or a shortcut without an
    // id, has no key: with two rows, row 2 gives none.
    m_selection = new ListSelection(m_ui->tableView, [this](int row) -> std::optional<QString> {
        if (row < 0 || row >= m_shortcutsList.size() || !m_shortcutsList.at(row).id) {
            return std::nullopt;
        }
        return QString::number(*m_shortcutsList.at(row).id);
    });
}

ShortcutsController::~ShortcutsController()
{
    // It reads this window's rows, which go before the table does.
    delete m_selection;
}

ShortcutsController* ShortcutsController::openWindow()
{
    if (!g_window) {
        g_window = new ShortcutsController();
        g_window->setAttribute(Qt::WA_DeleteOnClose);
        WindowPlacement::placeFocusWindow(g_window, QApplication::activeWindow());
    }
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return g_window;
}

QTableWidget* ShortcutsController::tableView() const
{
    return m_ui->tableView;
}

void ShortcutsController::viewDidLoad()
{
    BaseVC::viewDidLoad();
    // The columns and headers are set before the load starts, so an empty table shows until the
    // service answers.
    ShortcutTable::fill(m_ui->tableView, columns, {});
    QPointer<ShortcutsController> self(this);
    // A completion that arrives after the window has closed finds the QPointer null and does
    // nothing.
    m_service.getShortcuts([self](bool loaded) {
        if (!self) {
            return;
        }
        if (loaded) {
            self->loadTable();
            LOG_INFO(QStringLiteral("Load Shortcuts in Shortcut controller was successful"));
        } else {
            LOG_ERROR(QStringLiteral("Load Shortcuts in Shortcut controller failed"));
        }
    });
}

void ShortcutsController::loadTable()
{
    const QList<Shortcuts> cached = DataManager::shared().localShortcutList.value_or(QList<Shortcuts>());
    // The copy and the table are replaced together inside the selection's reload, so the keys it
    // reads always match the rows shown.
    m_selection->reload([&] {
        m_shortcutsList = ShortcutTable::rows(cached, m_ui->orgCheckBox->isChecked());
        ShortcutTable::fill(m_ui->tableView, columns, m_shortcutsList);
    });
}

void ShortcutsController::checkBoxChnage()
{
    loadTable();
}

int ShortcutsController::selectedRow() const
{
    const QModelIndexList selected = m_ui->tableView->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        return -1;
    }
    const int row = selected.first().row();
    // A selected row past the end of the copy counts as no selection, so callers may index
    // m_shortcutsList after checking only for -1.
    return row < m_shortcutsList.size() ? row : -1;
}

void ShortcutsController::deleteClick()
{
    const int row = selectedRow();
    if (row < 0) {
        return;
    }
    // The record is taken now: the list may be reloaded while the confirmation is up.
    const Shortcuts shortcut = m_shortcutsList.at(row);
    // Only an owner of "user", in any letter case, may be deleted. An organisation shortcut gets
    // the warning and nothing is sent.
    if (shortcut.ownerType.value_or(QString()).toLower() != QLatin1String("user")) {
        DialogHelpers::showAlert(QStringLiteral("Warning"), AddEditShortcutsController::organisationWarning);
        return;
    }
    // Its delete is on its way: a second one would only be refused by the service and reported as a failure.
    if (shortcut.id && m_service.isDeleting(*shortcut.id)) {
        LOG_INFO(QStringLiteral("This shortcut is already being deleted"));
        return;
    }
    if (!DialogHelpers::confirm(QStringLiteral("Are you sure you want to delete this item"), QStringLiteral("OK"),
                                QStringLiteral("Cancel"))) {
        return;
    }
    if (!shortcut.id) {
        LOG_ERROR(QStringLiteral("A shortcut without an id cannot be deleted"));
        DialogHelpers::showAlert(QStringLiteral("Warning"), QStringLiteral("Error occured"));
        return;
    }
    // This is checked again because the confirmation was modal: a delete of the same id may have
    // been sent while it was up.
    if (m_service.isDeleting(*shortcut.id)) {
        return;
    }
    QPointer<ShortcutsController> self(this);
    // The completion reaches the service through its own pointer rather than through the window,
    // which may be gone when the reply comes.
    ShortcutNetworkService* service = &m_service;
    m_service.deleteShortcut(*shortcut.id, [self, service](bool deleted) {
        LOG_DEBUG(QStringLiteral("deleteShortcut response was ") +
                  (deleted ? QStringLiteral("true") : QStringLiteral("false")));
        // The voice shortcuts follow the change even when this window has been closed meanwhile.
        if (self) {
            // The list is loaded again after a failure too. The error alert is shown only while
            // the window still exists.
            self->reloadAfterChange();
        } else {
            service->reloadAfterChange({});
        }
        if (!deleted && self) {
            DialogHelpers::showAlert(QStringLiteral("Warning"), QStringLiteral("Error occured"));
        }
    });
}

AddEditShortcutsController* ShortcutsController::addShortcut()
{
    return openSheet(std::nullopt);
}

AddEditShortcutsController* ShortcutsController::editShortcut()
{
    const int row = selectedRow();
    if (row < 0) {
        return nullptr;
    }
    return openSheet(m_shortcutsList.at(row));
}

AddEditShortcutsController* ShortcutsController::openSheet(const std::optional<Shortcuts>& data)
{
    // A window of its own that lives no longer than this one, so its link back here never dangles.
    auto* sheet = new AddEditShortcutsController(m_service, this);
    // A window-modal dialog that deletes itself on close. As a child of this window it is also
    // destroyed with it.
    sheet->setWindowFlags(Qt::Dialog);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setData(data);
    sheet->setDelegate(this);
    WindowPlacement::placeFocusWindow(sheet, this);
    sheet->show();
    return sheet;
}

void ShortcutsController::refreshTable()
{
    // The add/edit window calls this through ShortcutDelegate once the service has taken its
    // change.
    reloadAfterChange();
}

void ShortcutsController::reloadAfterChange()
{
    QPointer<ShortcutsController> self(this);
    // The table is refilled only after a successful load and only while the window exists. The
    // grammar upload is left to the service.
    m_service.reloadAfterChange([self](bool loaded) {
        if (loaded && self) {
            self->loadTable();
        }
    });
}
