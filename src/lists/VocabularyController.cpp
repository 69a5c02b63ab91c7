#include "lists/VocabularyController.h"

#include <QItemSelectionModel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

#include "core/DataManager.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "lists/AddEditVocabularyController.h"
#include "lists/ListCacheTableModel.h"
#include "lists/ListWindowKeys.h"
#include "lists/VocabularyNetworkService.h"
#include "ui_VocabularyController.h"

const QString VocabularyController::addSegue = QStringLiteral("addVocabulary");
const QString VocabularyController::editSegue = QStringLiteral("editVocabulary");

namespace {

using ResponseType = HTTPStatusCode::ResponseType;

const QList<Vocabulary>& cache()
{
    static const QList<Vocabulary> none;
    const std::optional<QList<Vocabulary>>& list = DataManager::shared().vocabularyList;
    return list ? *list : none;
}

} // namespace

VocabularyController::VocabularyController(VocabularyNetworkService& service, QWidget* parent)
    : BaseVC(parent, Qt::Window), m_service(service), m_ui(std::make_unique<Ui::VocabularyController>())
{
    m_ui->setupUi(this);
    m_model = new ListCacheTableModel(
        {{QStringLiteral("vocabularyWord"), QStringLiteral("Word")},
         {QStringLiteral("vocabularySoundsLike"), QStringLiteral("Sounds Like")}},
        [this] { return numberOfRows(); }, [this](const QString& column, int row) { return objectValue(column, row); },
        this);
    connect(m_ui->addButton, &QPushButton::clicked, this, [this] { performSegue(addSegue); });
    connect(m_ui->editButton, &QPushButton::clicked, this, [this] { performSegue(editSegue); });
    connect(m_ui->tableView, &QTableView::doubleClicked, this, [this] { performSegue(editSegue); });
    connect(m_ui->deleteButton, &QPushButton::clicked, this, &VocabularyController::deleteClick);
    ListWindowKeys::closeOnEscape(this);
    ListWindowKeys::tableKeys(
        m_ui->tableView, [this] { performSegue(editSegue); }, [this] { deleteClick(); });
    ListWindowKeys::enableWithSelection(m_ui->tableView, {m_ui->editButton, m_ui->deleteButton});
}

VocabularyController::VocabularyController(QWidget* parent)
    : VocabularyController(VocabularyNetworkService::shared(), parent)
{
}

VocabularyController::~VocabularyController()
{
    // The table asks its model for rows while it goes; by then this window's part of the object is gone.
    m_ui->tableView->setModel(nullptr);
    delete m_model;
}

QTableView* VocabularyController::tableView() const
{
    return m_ui->tableView;
}

void VocabularyController::viewDidLoad()
{
    // The table gets its rows only once the first fetch has answered, whatever that answer was.
    const QPointer<VocabularyController> self(this);
    m_service.getVocabulary([self](ResponseType) {
        if (self) {
            self->m_ui->tableView->setModel(self->m_model);
            ListWindowKeys::enableWithSelection(self->m_ui->tableView,
                                                {self->m_ui->editButton, self->m_ui->deleteButton});
            self->reloadData();
        }
    });
}

int VocabularyController::numberOfRows() const
{
    return static_cast<int>(cache().size());
}

QString VocabularyController::objectValue(const QString& columnIdentifier, int row) const
{
    if (row < 0 || row >= cache().size()) {
        return {};
    }
    const Vocabulary& entry = cache().at(row);
    if (columnIdentifier == QLatin1String("vocabularyWord")) {
        return entry.written.value_or(QString());
    }
    if (columnIdentifier == QLatin1String("vocabularySoundsLike")) {
        return entry.soundsLike.value_or(QString());
    }
    return {};
}

int VocabularyController::selectedRow() const
{
    const QItemSelectionModel* selection = m_ui->tableView->selectionModel();
    if (!selection) {
        return -1;
    }
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void VocabularyController::deleteClick()
{
    const int row = selectedRow();
    if (row < 0 || row >= cache().size()) {
        return;
    }
    // The word is chosen now: the confirmation runs the event loop, and a fetch answering meanwhile may replace
    // the cache under the selected row.
    const std::optional<QString> id = cache().at(row).id;
    if (!id) {
        LOG_WARNING(QStringLiteral("Vocabulary without an id cannot be deleted"));
        return;
    }
    const QPointer<VocabularyController> self(this);
    if (!DialogHelpers::confirm(QStringLiteral("Are you sure you want to delete this item"), QStringLiteral("OK"),
                                QStringLiteral("Cancel")) ||
        !self) {
        return;
    }
    m_service.deleteVocabulary(*id, [self](ResponseType result) {
        switch (result) {
        case ResponseType::success:
            LOG_INFO(QStringLiteral("Vocabulary deleted"));
            break;
        case ResponseType::serverError:
            LOG_ERROR(QStringLiteral("Error deleting Vocabulary"));
            break;
        default:
            LOG_ERROR(QStringLiteral("Other Error deleting Vocabulary"));
            break;
        }
        if (self) {
            self->onDeleteResult(result);
        }
    });
}

void VocabularyController::onDeleteResult(ResponseType result)
{
    switch (result) {
    case ResponseType::success:
        refreshTable();
        break;
    case ResponseType::serverError:
        DialogHelpers::showAlert(QStringLiteral("Error"), QStringLiteral("Server Error deleting Vocabulary"));
        break;
    default:
        DialogHelpers::showAlert(QStringLiteral("Error"), QStringLiteral("Client Error deleting Vocabulary"));
        break;
    }
}

bool VocabularyController::shouldPerformSegue(const QString& identifier) const
{
    const int row = selectedRow();
    return identifier != editSegue || (row >= 0 && row < cache().size());
}

void VocabularyController::prepare(const QString& identifier, AddEditVocabularyController& sheet)
{
    if (identifier == editSegue) {
        const int row = selectedRow();
        if (row >= 0 && row < cache().size()) {
            sheet.data = cache().at(row);
        }
    }
    sheet.delegate = this;
}

AddEditVocabularyController* VocabularyController::performSegue(const QString& identifier)
{
    if (!shouldPerformSegue(identifier)) {
        return nullptr;
    }
    auto* sheet = new AddEditVocabularyController(m_service, this);
    prepare(identifier, *sheet);
    sheet->show();
    return sheet;
}

void VocabularyController::refreshTable()
{
    const QPointer<VocabularyController> self(this);
    m_service.getVocabulary([self](ResponseType) {
        if (self) {
            self->reloadData();
        }
    });
}

void VocabularyController::reloadData()
{
    m_model->reloadData();
}
