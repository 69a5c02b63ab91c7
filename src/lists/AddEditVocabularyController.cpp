#include "lists/AddEditVocabularyController.h"

#include <QCloseEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "core/Log.h"
#include "lists/DataDelegate.h"
#include "lists/ListSheetSave.h"
#include "lists/VocabularyNetworkService.h"
#include "ui_AddEditVocabularyController.h"

namespace {

using ResponseType = HTTPStatusCode::ResponseType;

// Logged whether or not the sheet is still there to show the outcome.
void logSaveResult(ResponseType result, bool edit)
{
    switch (result) {
    case ResponseType::success:
        LOG_INFO(edit ? QStringLiteral("Vocabulary Updated") : QStringLiteral("New Vocabulary Added"));
        break;
    case ResponseType::serverError:
        LOG_ERROR(edit ? QStringLiteral("Error Updating Vocabulary") : QStringLiteral("Error Adding Vocabulary"));
        break;
    default:
        LOG_ERROR(edit ? QStringLiteral("Other Error Editing Vocabulary")
                       : QStringLiteral("Other Error Adding or Editing Vocabulary"));
        break;
    }
}

} // namespace

AddEditVocabularyController::AddEditVocabularyController(VocabularyNetworkService& service, QWidget* parent)
    : BaseVC(parent, Qt::Dialog), m_service(service), m_ui(std::make_unique<Ui::AddEditVocabularyController>())
{
    m_ui->setupUi(this);
    setWindowModality(Qt::WindowModal);
    m_ui->cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(m_ui->save, &QPushButton::clicked, this, &AddEditVocabularyController::saveClick);
    connect(m_ui->cancel, &QPushButton::clicked, this, &AddEditVocabularyController::cancelClick);
}

AddEditVocabularyController::~AddEditVocabularyController() = default;

void AddEditVocabularyController::viewDidLoad()
{
    // Unlike the substitution sheet, this one keeps the title of its form in both modes.
    if (data) {
        m_ui->word->setText(data->written.value_or(QString()));
        m_ui->soundsLike->setText(data->soundsLike.value_or(QString()));
        isEdit = true;
    }
    for (QLineEdit* field : {m_ui->word, m_ui->soundsLike}) {
        connect(field, &QLineEdit::textChanged, this, &AddEditVocabularyController::controlTextDidChange);
        // Return in a field saves, as the default button of a dialog would.
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (m_ui->save->isEnabled()) {
                saveClick();
            }
        });
    }
    validateFields();
}

void AddEditVocabularyController::controlTextDidChange()
{
    validateFields();
}

void AddEditVocabularyController::validateFields()
{
    m_ui->save->setEnabled(!m_saving && !m_ui->word->text().isEmpty());
}

void AddEditVocabularyController::saveClick()
{
    if (m_saving || m_ui->word->text().isEmpty()) {
        return;
    }
    const bool edit = isEdit && data.has_value();
    Modify_Vocabulary request;
    if (edit) {
        // Everything else goes back exactly as it came from the service.
        data->written = m_ui->word->text();
        data->soundsLike = m_ui->soundsLike->text();
        request = Modify_Vocabulary::updating(*data);
    } else {
        Vocabulary entry;
        entry.written = m_ui->word->text();
        entry.soundsLike = m_ui->soundsLike->text();
        request = Modify_Vocabulary::adding(entry);
    }

    setSaving(true);
    const QPointer<AddEditVocabularyController> self(this);
    const bool sent = m_service.modifyVocabulary(request, [self, edit](ResponseType result) {
        logSaveResult(result, edit);
        if (self) {
            self->onSaveResult(result, edit);
        }
    });
    if (!sent) {
        setSaving(false);
    }
}

void AddEditVocabularyController::cancelClick()
{
    close();
}

void AddEditVocabularyController::closeEvent(QCloseEvent* event)
{
    BaseVC::closeEvent(event);
    // A sheet closed while its save runs stays until the answer, which may still need to be told.
    if (event->isAccepted() && !m_saving) {
        deleteLater();
    }
}

void AddEditVocabularyController::onSaveResult(ResponseType result, bool edit)
{
    setSaving(false);
    finishListSheetSave(
        *this,
        [this] {
            if (delegate) {
                delegate->refreshTable();
            }
        },
        result, edit, QStringLiteral("Vocabulary"));
}

void AddEditVocabularyController::setSaving(bool saving)
{
    m_saving = saving;
    m_ui->word->setReadOnly(saving);
    m_ui->soundsLike->setReadOnly(saving);
    validateFields();
}
