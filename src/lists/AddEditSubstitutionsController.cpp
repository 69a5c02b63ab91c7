/*
 * Fits the shared user-list sheet to substitutions: texts() gives its labels, titles and log
 * lines, and the constructor hands the base class the spoken and written fields with the save and
 * cancel buttons. The overrides do the entry's part: hasEntry picks editing or adding, loadEntry
 * fills the fields, sendEntry builds the request, and the two refresh hooks update the opening
 * list window or, through listRefresher, any open list window.
 */
#include "lists/AddEditSubstitutionsController.h"

#include <QPointer>

#include "lists/ListSheetSave.h"
#include "lists/SubDelegate.h"
#include "lists/SubstitutionsController.h"
#include "lists/SubstitutionsNetworkService.h"
#include "ui_AddEditSubstitutionsController.h"

namespace {

UserListSheet::Texts texts()
{
    return {
        .kind = QStringLiteral("Substitution"),
        .addedLog = QStringLiteral("New Substitution Added"),
        .updatedLog = QStringLiteral("Substitution Updated"),
        .addServerErrorLog = QStringLiteral("Error Adding Substitution"),
        .updateServerErrorLog = QStringLiteral("Error Updating Substitution"),
        .addOtherErrorLog = QStringLiteral("Other Error Adding Substitution"),
        .editOtherErrorLog = QStringLiteral("Other Error Editing Substitution"),
        .requiredLabel = QStringLiteral("Spoken"),
        .otherLabel = QStringLiteral("Written"),
        .addTitle = QStringLiteral("Add Substitutions"),
        .editTitle = QStringLiteral("Edit Substitutions"),
        .refreshWhenSent = true,
    };
}

} // namespace

AddEditSubstitutionsController::AddEditSubstitutionsController(SubstitutionsNetworkService& service, QWidget* parent)
    : UserListSheet(texts(), parent), m_service(service), m_ui(std::make_unique<Ui::AddEditSubstitutionsController>())
{
    m_ui->setupUi(this);
    setForm({m_ui->spoken, m_ui->written, m_ui->save, m_ui->cancel});
}

AddEditSubstitutionsController::~AddEditSubstitutionsController() = default;

bool AddEditSubstitutionsController::hasEntry() const
{
    return data.has_value();
}

void AddEditSubstitutionsController::loadEntry()
{
    // data must hold an entry here; a field absent in it shows as empty text.
    m_ui->written->setText(data->written.value_or(QString()));
    m_ui->spoken->setText(data->spoken.value_or(QString()));
}

bool AddEditSubstitutionsController::sendEntry(bool edit, ChangeCompletion completion)
{
    if (edit) {
        // Everything else goes back exactly as it came from the service.
        data->written = m_ui->written->text();
        // The typed values go into data itself before the send, so after a failed send the member
        // holds what the user typed, not what the service has.
        data->spoken = m_ui->spoken->text();
        return m_service.modifySubstitutions(Modify_Substitutions::updating(*data), std::move(completion));
    }
    Substitutions entry;
    entry.spoken = m_ui->spoken->text();
    entry.written = m_ui->written->text();
    // A new entry is always sent with the type Literal; an edit keeps whatever type data came
    // with.
    entry.type = QStringLiteral("Literal");
    return m_service.modifySubstitutions(Modify_Substitutions::adding(entry), std::move(completion));
}

void AddEditSubstitutionsController::refreshList()
{
    if (delegate) {
        delegate->refreshTable();
    }
}

std::function<void()> AddEditSubstitutionsController::listRefresher() const
{
    // The call captures only a guarded pointer to the service, never the sheet, so it can run
    // after the sheet is gone and skips the reload once the service object has been destroyed.
    const QPointer<SubstitutionsNetworkService> service(&m_service);
    return [service] {
        refreshListWindows<SubstitutionsController>([service] {
            if (service) {
                // The reload's result is ignored.
                service->getSubstitutions([](bool) {});
            }
        });
    };
}
