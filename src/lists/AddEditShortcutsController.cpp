#include "lists/AddEditShortcutsController.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "lists/ListSheetSave.h"
#include "lists/ListWindowKeys.h"
#include "lists/ShortcutDelegate.h"
#include "lists/ShortcutNetworkService.h"
#include "lists/ShortcutsController.h"
#include "ui_AddEditShortcutsController.h"

const QString AddEditShortcutsController::organisationWarning =
    QStringLiteral("You can't edit organization shortcuts here. Please contact your administrator");

AddEditShortcutsController::AddEditShortcutsController(QWidget* parent)
    : AddEditShortcutsController(ShortcutNetworkService::shared(), parent)
{
}

AddEditShortcutsController::AddEditShortcutsController(ShortcutNetworkService& service, QWidget* parent)
    : BaseVC(parent), m_ui(std::make_unique<Ui::AddEditShortcutsController>()), m_service(service)
{
    m_ui->setupUi(this);
    connect(m_ui->name, &QLineEdit::textChanged, this, [this] { validateFields(); });
    connect(m_ui->scText, &QPlainTextEdit::textChanged, this, [this] { validateFields(); });
    connect(m_ui->saveButton, &QPushButton::clicked, this, [this] { saveClicked(); });
    connect(m_ui->cancelButton, &QPushButton::clicked, this, [this] { window()->close(); });
    ListWindowKeys::returnPressesButtons(this);
}

AddEditShortcutsController::~AddEditShortcutsController() = default;

void AddEditShortcutsController::viewDidLoad()
{
    BaseVC::viewDidLoad();
    if (m_data) {
        setWindowTitle(QStringLiteral("Edit Shortcut"));
        m_ui->name->setText(m_data->spokenForm.value_or(QString()));
        m_ui->scText->setPlainText(m_data->writtenForm.value_or(QString()));
        m_ui->typeCombo->setCurrentText(m_data->quickTypeName.value_or(QString()));
        m_isEdit = true;
    } else {
        m_ui->typeCombo->setCurrentIndex(0);
        setWindowTitle(QStringLiteral("Add Shortcut"));
    }
    validateFields();
}

void AddEditShortcutsController::validateFields()
{
    m_ui->saveButton->setEnabled(!m_sending && !m_ui->name->text().isEmpty() && !m_ui->scText->toPlainText().isEmpty());
}

void AddEditShortcutsController::saveClicked()
{
    if (m_sending) {
        return;
    }
    if (m_data && m_data->ownerType.value_or(QString()).toLower() != QLatin1String("user")) {
        DialogHelpers::showAlert(QStringLiteral("Warning"), organisationWarning);
        return;
    }
    if (m_isEdit) {
        Shortcuts changed = *m_data;
        changed.quickTypeName = m_ui->typeCombo->currentText();
        changed.spokenForm = m_ui->name->text();
        changed.writtenForm = m_ui->scText->toPlainText();
        if (!changed.id) {
            // Without an id the change would go to a path of no shortcut.
            DialogHelpers::showAlert(QStringLiteral("Warning"),
                                     QStringLiteral("This shortcut has no id on the service and cannot be changed"));
            return;
        }
        sendShortcut(changed, true);
        return;
    }
    Shortcuts added;
    added.id = 0;
    added.quickTypeName = m_ui->typeCombo->currentText();
    added.spokenForm = m_ui->name->text();
    added.writtenForm = m_ui->scText->toPlainText();
    added.ownerType = QStringLiteral("user");
    added.active = true;
    added.visible = true;
    added.voiceEnabled = true;
    sendShortcut(added, false);
}

void AddEditShortcutsController::sendShortcut(const Shortcuts& shortcut, bool update)
{
    m_sending = true;
    validateFields();
    QPointer<AddEditShortcutsController> self(this);
    ShortcutNetworkService* service = &m_service;
    // What the user typed, for an alert that has no sheet to show it.
    const QString entryText =
        QStringLiteral("Type: %1\nName: %2\nText: %3")
            .arg(shortcut.quickTypeName.value_or(QString()), shortcut.spokenForm.value_or(QString()),
                 shortcut.writtenForm.value_or(QString()));
    const QString alertTitle = QStringLiteral("Warning");
    const QString alertMessage = QStringLiteral("Error occured");
    m_service.sendShortcut(shortcut, update ? HttpMethod::Put : HttpMethod::Post,
                           [self, service, entryText, alertTitle, alertMessage](bool saved, int status) {
                               if (!saved) {
                                   LOG_ERROR(QStringLiteral("Shortcut not saved, status %1").arg(status));
                               }
                               // Gone only with the list window that opened it: the answer is still the user's. The
                               // voice shortcuts must follow a change, and a refusal is told.
                               if (!self) {
                                   if (saved) {
                                       refreshListWindows<ShortcutsController>(
                                           [service] { service->reloadAfterChange({}); });
                                   } else {
                                       tellChangeNotMade(alertTitle, alertMessage, entryText);
                                   }
                                   return;
                               }
                               self->m_sending = false;
                               self->validateFields();
                               AddEditShortcutsController& sheet = *self;
                               finishSheetSave(
                                   sheet, saved,
                                   [&sheet, service] {
                                       if (sheet.m_delegate) {
                                           sheet.m_delegate->refreshTable();
                                       } else {
                                           service->reloadAfterChange({});
                                       }
                                   },
                                   alertTitle, alertMessage, entryText);
                           });
}

void AddEditShortcutsController::keyPressEvent(QKeyEvent* event)
{
    // Only an Escape that no field used closes the sheet: with the type's list open, Escape closes just the list.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        window()->close();
        return;
    }
    // Return saves, as in the other sheets, when no control used it: the name field and the closed type list pass
    // it on, while the text keeps it for its new lines and a focused button presses itself.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (m_ui->saveButton->isEnabled()) {
            saveClicked();
        }
        return;
    }
    BaseVC::keyPressEvent(event);
}

void AddEditShortcutsController::closeEvent(QCloseEvent* event)
{
    BaseVC::closeEvent(event);
    if (event->isAccepted() && m_sending) {
        // Closed while its save runs: the sheet stays, hidden, until the answer, which still has the list and its
        // grammar reloaded, or tells the user that the shortcut was not saved. The answer lets it go.
        setAttribute(Qt::WA_DeleteOnClose, false);
    }
}
