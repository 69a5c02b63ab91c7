/*
 * Fits the shared user-list sheet to vocabulary: texts() gives its labels and log lines, and the
 * constructor hands the base class the word and sounds-like fields with the save and cancel
 * buttons. hasEntry picks editing or adding, loadEntry fills the fields, sendEntry builds the add
 * or update request, and refreshList or listRefresher updates the list window that opened the
 * sheet or any open vocabulary list after a save.
 */
#include "lists/AddEditVocabularyController.h"

#include <QPointer>

#include "lists/DataDelegate.h"
#include "lists/ListSheetSave.h"
#include "lists/VocabularyController.h"
#include "lists/VocabularyNetworkService.h"
#include "ui_AddEditVocabularyController.h"

namespace {

UserListSheet::Texts texts()
{
    return {
        .kind = QStringLiteral("Vocabulary"),
        .addedLog = QStringLiteral("New Vocabulary Added"),
        .updatedLog = QStringLiteral("Vocabulary Updated"),
        .addServerErrorLog = QStringLiteral("Error Adding Vocabulary"),
        .updateServerErrorLog = QStringLiteral("Error Updating Vocabulary"),
        .addOtherErrorLog = QStringLiteral("Other Error Adding or Editing Vocabulary"),
        .editOtherErrorLog = QStringLiteral("Other Error Editing Vocabulary"),
        // Unlike the substitution sheet, this one keeps the title of its form in both modes.
        .requiredLabel = QStringLiteral("Word"),
        .otherLabel = QStringLiteral("Sounds Like"),
        .addTitle = {},
        .editTitle = {},
        .refreshWhenSent = false,
    };
}

} // namespace

AddEditVocabularyController::AddEditVocabularyController(VocabularyNetworkService& service, QWidget* parent)
    : UserListSheet(texts(), parent), m_service(service), m_ui(std::make_unique<Ui::AddEditVocabularyController>())
{
    m_ui->setupUi(this);
    setForm({m_ui->word, m_ui->soundsLike, m_ui->save, m_ui->cancel});
}

AddEditVocabularyController::~AddEditVocabularyController() = default;

bool AddEditVocabularyController::hasEntry() const
{
    return data.has_value();
}

void AddEditVocabularyController::loadEntry()
{
    // data must hold an entry here; the word field shows the entry's written value, and a missing
    // value shows as empty text.
    m_ui->word->setText(data->written.value_or(QString()));
    m_ui->soundsLike->setText(data->soundsLike.value_or(QString()));
}

bool AddEditVocabularyController::sendEntry(bool edit, ChangeCompletion completion)
{
    if (edit) {
        data->written = m_ui->word->text();
        data->soundsLike = m_ui->soundsLike->text();
        // The member data is changed in place before the send, so after a failed send it keeps the
        // typed values.
        return m_service.modifyVocabulary(Modify_Vocabulary::updating(*data), std::move(completion));
    }
    // A new entry sets only its written and sounds-like values; every other field keeps the
    // Vocabulary defaults.
    Vocabulary entry;
    entry.written = m_ui->word->text();
    entry.soundsLike = m_ui->soundsLike->text();
    return m_service.modifyVocabulary(Modify_Vocabulary::adding(entry), std::move(completion));
}

void AddEditVocabularyController::refreshList()
{
    if (delegate) {
        delegate->refreshTable();
    }
}

std::function<void()> AddEditVocabularyController::listRefresher() const
{
    // Only a guarded pointer to the service is captured, not the sheet, so the returned call still
    // works after the sheet has closed and does nothing once the service object is destroyed.
    const QPointer<VocabularyNetworkService> service(&m_service);
    return [service] {
        refreshListWindows<VocabularyController>([service] {
            if (service) {
                // The reload's response type is ignored.
                service->getVocabulary([](HTTPStatusCode::ResponseType) {});
            }
        });
    };
}
