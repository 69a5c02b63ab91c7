#include "lists/SubstitutionsController.h"

#include <QItemSelectionModel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

#include "core/DataManager.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "lists/AddEditSubstitutionsController.h"
#include "lists/ListCacheTableModel.h"
#include "lists/ListWindowKeys.h"
#include "lists/SubstitutionsNetworkService.h"
#include "ui_SubstitutionsController.h"

const QString SubstitutionsController::addSegue = QStringLiteral("addSub");
const QString SubstitutionsController::editSegue = QStringLiteral("editSub");

namespace {

using ResponseType = HTTPStatusCode::ResponseType;

const QList<Substitutions>& cache()
{
    return DataManager::shared().substitutionList;
}

} // namespace

SubstitutionsController::SubstitutionsController(SubstitutionsNetworkService& service, QWidget* parent)
    : BaseVC(parent, Qt::Window), m_service(service), m_ui(std::make_unique<Ui::SubstitutionsController>())
{
    m_ui->setupUi(this);
    m_model = new ListCacheTableModel(
        {{QStringLiteral("substitutionSpoken"), QStringLiteral("Spoken")},
         {QStringLiteral("substitutionWritten"), QStringLiteral("Written")}},
        [this] { return numberOfRows(); }, [this](const QString& column, int row) { return objectValue(column, row); },
        this);
    connect(m_ui->addButton, &QPushButton::clicked, this, [this] { performSegue(addSegue); });
    connect(m_ui->editButton, &QPushButton::clicked, this, [this] { performSegue(editSegue); });
    connect(m_ui->tableView, &QTableView::doubleClicked, this, [this] { performSegue(editSegue); });
    connect(m_ui->deleteButton, &QPushButton::clicked, this, &SubstitutionsController::deleteClick);
    ListWindowKeys::closeOnEscape(this);
    ListWindowKeys::tableKeys(
        m_ui->tableView, [this] { performSegue(editSegue); }, [this] { deleteClick(); });
    ListWindowKeys::enableWithSelection(m_ui->tableView, {m_ui->editButton, m_ui->deleteButton});
}

SubstitutionsController::SubstitutionsController(QWidget* parent)
    : SubstitutionsController(SubstitutionsNetworkService::shared(), parent)
{
}

SubstitutionsController::~SubstitutionsController()
{
    // The table asks its model for rows while it goes; by then this window's part of the object is gone.
    m_ui->tableView->setModel(nullptr);
    delete m_model;
}

QTableView* SubstitutionsController::tableView() const
{
    return m_ui->tableView;
}

void SubstitutionsController::viewDidLoad()
{
    // The table shows what the cache holds at once (an earlier fetch of this run, perhaps) and again when the
    // fetch answers.
    m_ui->tableView->setModel(m_model);
    ListWindowKeys::enableWithSelection(m_ui->tableView, {m_ui->editButton, m_ui->deleteButton});
    refreshTable();
}

int SubstitutionsController::numberOfRows() const
{
    return static_cast<int>(cache().size());
}

QString SubstitutionsController::objectValue(const QString& columnIdentifier, int row) const
{
    if (row < 0 || row >= cache().size()) {
        return {};
    }
    const Substitutions& entry = cache().at(row);
    if (columnIdentifier == QLatin1String("substitutionSpoken")) {
        return entry.spoken.value_or(QString());
    }
    if (columnIdentifier == QLatin1String("substitutionWritten")) {
        return entry.written.value_or(QString());
    }
    return {};
}

int SubstitutionsController::selectedRow() const
{
    const QItemSelectionModel* selection = m_ui->tableView->selectionModel();
    if (!selection) {
        return -1;
    }
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void SubstitutionsController::deleteClick()
{
    const int row = selectedRow();
    if (row < 0 || row >= cache().size()) {
        return;
    }
    // The entry is chosen now: the confirmation runs the event loop, and a fetch answering meanwhile may replace
    // the cache under the selected row.
    const std::optional<QString> id = cache().at(row).id;
    if (!id) {
        LOG_WARNING(QStringLiteral("Substitution without an id cannot be deleted"));
        return;
    }
    const QPointer<SubstitutionsController> self(this);
    if (!DialogHelpers::confirm(QStringLiteral("Are you sure you want to delete this item"), QStringLiteral("OK"),
                                QStringLiteral("Cancel")) ||
        !self) {
        return;
    }
    const bool sent = m_service.deleteSubstitution(*id, [self](ResponseType result) {
        switch (result) {
        case ResponseType::success:
            LOG_INFO(QStringLiteral("Substitution deleted"));
            break;
        case ResponseType::serverError:
            LOG_ERROR(QStringLiteral("Error deleting Substitution"));
            break;
        default:
            LOG_ERROR(QStringLiteral("Other Error deleting Substitution"));
            break;
        }
        if (self) {
            self->onDeleteResult(result);
        }
    });
    if (sent) {
        // The list is fetched at once as well; that fetch may still list the entry.
        refreshTable();
    }
}

void SubstitutionsController::onDeleteResult(ResponseType result)
{
    switch (result) {
    case ResponseType::success:
        refreshTable();
        break;
    case ResponseType::serverError:
        DialogHelpers::showAlert(QStringLiteral("Error"), QStringLiteral("Server Error deleting Substitution"));
        break;
    default:
        DialogHelpers::showAlert(QStringLiteral("Error"), QStringLiteral("Client Error deleting Substitution"));
        break;
    }
}

bool SubstitutionsController::shouldPerformSegue(const QString& identifier) const
{
    const int row = selectedRow();
    return identifier != editSegue || (row >= 0 && row < cache().size());
}

void SubstitutionsController::prepare(const QString& identifier, AddEditSubstitutionsController& sheet)
{
    if (identifier == editSegue) {
        const int row = selectedRow();
        if (row >= 0 && row < cache().size()) {
            sheet.data = cache().at(row);
        }
    }
    sheet.delegate = this;
}

AddEditSubstitutionsController* SubstitutionsController::performSegue(const QString& identifier)
{
    if (!shouldPerformSegue(identifier)) {
        return nullptr;
    }
    auto* sheet = new AddEditSubstitutionsController(m_service, this);
    prepare(identifier, *sheet);
    sheet->show();
    return sheet;
}

void SubstitutionsController::refreshTable()
{
    const QPointer<SubstitutionsController> self(this);
    m_service.getSubstitutions([self](bool) {
        if (self) {
            self->reloadData();
        }
    });
}

void SubstitutionsController::reloadData()
{
    m_model->reloadData();
}
