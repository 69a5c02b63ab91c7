#include "lists/UserListWindow.h"

#include <QItemSelectionModel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

#include "core/AppMenu.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "lists/ListSelection.h"
#include "lists/ListWindowKeys.h"
#include "ui_UserListWindow.h"

namespace {
using ResponseType = HTTPStatusCode::ResponseType;
}

UserListWindow::UserListWindow(Names names, QWidget* parent)
    : BaseVC(parent, Qt::Window), m_names(std::move(names)), m_ui(std::make_unique<Ui::UserListWindow>())
{
    setObjectName(m_names.objectName);
    m_ui->setupUi(this);
    setWindowTitle(m_names.title);
    m_model = new ListCacheTableModel(
        m_names.columns, [this] { return numberOfRows(); },
        [this](const QString& column, int row) { return objectValue(column, row); }, this);
    connect(m_ui->addButton, &QPushButton::clicked, this, [this] { openSheet(m_names.addSegue); });
    connect(m_ui->editButton, &QPushButton::clicked, this, [this] { openSheet(m_names.editSegue); });
    connect(m_ui->tableView, &QTableView::doubleClicked, this, [this] { openSheet(m_names.editSegue); });
    connect(m_ui->deleteButton, &QPushButton::clicked, this, &UserListWindow::deleteClick);
    ListWindowKeys::closeOnEscape(this);
    AppMenu::attachMenuBar(this);
    ListWindowKeys::tableKeys(
        m_ui->tableView, [this] { openSheet(m_names.editSegue); }, [this] { deleteClick(); });
    ListWindowKeys::enableWithSelection(m_ui->tableView, {m_ui->editButton, m_ui->deleteButton});
    ListWindowKeys::returnPressesButtons(this);
    m_selection = new ListSelection(m_ui->tableView, [this](int row) -> std::optional<QString> {
        return row >= 0 && row < cachedCount() ? entryId(row) : std::nullopt;
    });
}

UserListWindow::~UserListWindow()
{
    // It asks this window for the entries, and this window's subclass is gone already.
    delete m_selection;
    // The table asks its model for rows while it goes; by then this window's part of the object is gone.
    m_ui->tableView->setModel(nullptr);
    delete m_model;
}

QTableView* UserListWindow::tableView() const
{
    return m_ui->tableView;
}

void UserListWindow::viewDidLoad()
{
    if (m_names.showCacheBeforeFetch) {
        // The table shows what the cache holds at once (an earlier fetch of this run, perhaps) and again when the
        // fetch answers.
        showTable();
        refreshList();
        return;
    }
    // The table gets its rows only once the first fetch has answered, whatever that answer was.
    const QPointer<UserListWindow> self(this);
    fetchList([self] {
        if (self) {
            self->showTable();
            self->reloadData();
        }
    });
}

void UserListWindow::showTable()
{
    m_ui->tableView->setModel(m_model);
    ListWindowKeys::enableWithSelection(m_ui->tableView, {m_ui->editButton, m_ui->deleteButton});
    m_selection->watch();
}

int UserListWindow::numberOfRows() const
{
    return cachedCount();
}

QString UserListWindow::objectValue(const QString& columnIdentifier, int row) const
{
    if (row < 0 || row >= cachedCount()) {
        return {};
    }
    return cellText(columnIdentifier, row);
}

int UserListWindow::selectedRow() const
{
    const QItemSelectionModel* selection = m_ui->tableView->selectionModel();
    if (!selection) {
        return -1;
    }
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void UserListWindow::deleteClick()
{
    const int row = selectedRow();
    if (row < 0 || row >= cachedCount()) {
        return;
    }
    // The entry is chosen now: the confirmation runs the event loop, and a fetch answering meanwhile may replace
    // the cache under the selected row.
    const std::optional<QString> id = entryId(row);
    if (!id) {
        LOG_WARNING(m_names.kind + QStringLiteral(" without an id cannot be deleted"));
        return;
    }
    const QPointer<UserListWindow> self(this);
    if (!DialogHelpers::confirm(QStringLiteral("Are you sure you want to delete this item"), QStringLiteral("OK"),
                                QStringLiteral("Cancel")) ||
        !self) {
        return;
    }
    const bool sent = sendDelete(*id, [self, kind = m_names.kind](ResponseType result) {
        switch (result) {
        case ResponseType::success:
            LOG_INFO(kind + QStringLiteral(" deleted"));
            break;
        case ResponseType::serverError:
            LOG_ERROR(QStringLiteral("Error deleting ") + kind);
            break;
        default:
            LOG_ERROR(QStringLiteral("Other Error deleting ") + kind);
            break;
        }
        if (self) {
            self->onDeleteResult(result);
        }
    });
    if (sent && m_names.refreshWhenDeleteSent) {
        // The list is fetched at once as well; that fetch may still list the entry.
        refreshList();
    }
}

void UserListWindow::onDeleteResult(ResponseType result)
{
    switch (result) {
    case ResponseType::success:
        refreshList();
        break;
    case ResponseType::serverError:
        DialogHelpers::showAlert(QStringLiteral("Error"), QStringLiteral("Server Error deleting ") + m_names.kind);
        break;
    default:
        DialogHelpers::showAlert(QStringLiteral("Error"), QStringLiteral("Client Error deleting ") + m_names.kind);
        break;
    }
}

bool UserListWindow::shouldPerformSegue(const QString& identifier) const
{
    const int row = selectedRow();
    return identifier != m_names.editSegue || (row >= 0 && row < cachedCount());
}

void UserListWindow::refreshList()
{
    const QPointer<UserListWindow> self(this);
    fetchList([self] {
        if (self) {
            self->reloadData();
        }
    });
}

void UserListWindow::reloadData()
{
    m_selection->reload([this] { m_model->reloadData(); });
}
