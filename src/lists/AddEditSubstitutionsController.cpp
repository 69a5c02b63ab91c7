#include "lists/AddEditSubstitutionsController.h"

#include <QCloseEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "core/Log.h"
#include "lists/ListSheetSave.h"
#include "lists/SubDelegate.h"
#include "lists/SubstitutionsNetworkService.h"
#include "ui_AddEditSubstitutionsController.h"

namespace {

using ResponseType = HTTPStatusCode::ResponseType;

// Logged whether or not the sheet is still there to show the outcome.
void logSaveResult(ResponseType result, bool edit)
{
    switch (result) {
    case ResponseType::success:
        LOG_INFO(edit ? QStringLiteral("Substitution Updated") : QStringLiteral("New Substitution Added"));
        break;
    case ResponseType::serverError:
        LOG_ERROR(edit ? QStringLiteral("Error Updating Substitution") : QStringLiteral("Error Adding Substitution"));
        break;
    default:
        LOG_ERROR(edit ? QStringLiteral("Other Error Editing Substitution")
                       : QStringLiteral("Other Error Adding Substitution"));
        break;
    }
}

} // namespace

AddEditSubstitutionsController::AddEditSubstitutionsController(SubstitutionsNetworkService& service, QWidget* parent)
    : BaseVC(parent, Qt::Dialog), m_service(service), m_ui(std::make_unique<Ui::AddEditSubstitutionsController>())
{
    m_ui->setupUi(this);
    setWindowModality(Qt::WindowModal);
    m_ui->cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(m_ui->save, &QPushButton::clicked, this, &AddEditSubstitutionsController::saveClick);
    connect(m_ui->cancel, &QPushButton::clicked, this, &AddEditSubstitutionsController::cancelClick);
}

AddEditSubstitutionsController::~AddEditSubstitutionsController() = default;

void AddEditSubstitutionsController::viewDidLoad()
{
    if (data) {
        setWindowTitle(QStringLiteral("Edit Substitutions"));
        m_ui->written->setText(data->written.value_or(QString()));
        m_ui->spoken->setText(data->spoken.value_or(QString()));
        isEdit = true;
    } else {
        setWindowTitle(QStringLiteral("Add Substitutions"));
    }
    for (QLineEdit* field : {m_ui->spoken, m_ui->written}) {
        connect(field, &QLineEdit::textChanged, this, &AddEditSubstitutionsController::controlTextDidChange);
        // Return in a field saves, as the default button of a dialog would.
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (m_ui->save->isEnabled()) {
                saveClick();
            }
        });
    }
    validateFields();
}

void AddEditSubstitutionsController::controlTextDidChange()
{
    validateFields();
}

void AddEditSubstitutionsController::validateFields()
{
    m_ui->save->setEnabled(!m_saving && !m_ui->spoken->text().isEmpty());
}

void AddEditSubstitutionsController::saveClick()
{
    if (m_saving || m_ui->spoken->text().isEmpty()) {
        return;
    }
    const bool edit = isEdit && data.has_value();
    Modify_Substitutions request;
    if (edit) {
        // Everything else goes back exactly as it came from the service.
        data->written = m_ui->written->text();
        data->spoken = m_ui->spoken->text();
        request = Modify_Substitutions::updating(*data);
    } else {
        Substitutions entry;
        entry.spoken = m_ui->spoken->text();
        entry.written = m_ui->written->text();
        entry.type = QStringLiteral("Literal");
        request = Modify_Substitutions::adding(entry);
    }

    setSaving(true);
    const QPointer<AddEditSubstitutionsController> self(this);
    const bool sent = m_service.modifySubstitutions(request, [self, edit](ResponseType result) {
        logSaveResult(result, edit);
        if (self) {
            self->onSaveResult(result, edit);
        }
    });
    if (!sent) {
        setSaving(false);
        return;
    }
    if (delegate) {
        delegate->refreshTable();
    }
}

void AddEditSubstitutionsController::cancelClick()
{
    close();
}

void AddEditSubstitutionsController::closeEvent(QCloseEvent* event)
{
    BaseVC::closeEvent(event);
    // A sheet closed while its save runs stays until the answer, which may still need to be told.
    if (event->isAccepted() && !m_saving) {
        deleteLater();
    }
}

void AddEditSubstitutionsController::onSaveResult(ResponseType result, bool edit)
{
    setSaving(false);
    finishListSheetSave(
        *this,
        [this] {
            if (delegate) {
                delegate->refreshTable();
            }
        },
        result, edit, QStringLiteral("Substitution"));
}

void AddEditSubstitutionsController::setSaving(bool saving)
{
    m_saving = saving;
    m_ui->spoken->setReadOnly(saving);
    m_ui->written->setReadOnly(saving);
    validateFields();
}
