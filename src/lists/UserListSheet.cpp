/*
 * Runs the add/edit sheet's save cycle. Save, or Return in either field, calls saveClick, which
 * locks the form, sends through the subclass's sendEntry and waits for one answer. The answer's
 * callback holds a QPointer to the sheet plus copies of the texts, the typed entry and a
 * refresher, so it can still log, alert or refresh after the sheet is deleted. While a save runs,
 * a closed sheet is kept alive, and onSaveResult unlocks it and hands the outcome to
 * finishSheetSave.
 */
#include "lists/UserListSheet.h"

#include <QCloseEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "core/Log.h"
#include "lists/ListSheetSave.h"
#include "lists/ListWindowKeys.h"

namespace {

using ResponseType = HTTPStatusCode::ResponseType;

// Logged whether or not the sheet is still there to show the outcome.
void logSaveResult(const UserListSheet::Texts& texts, ResponseType result, bool edit)
{
    // Any result other than success or serverError, a client error included, logs the other-error
    // text.
    switch (result) {
    case ResponseType::success:
        LOG_INFO(edit ? texts.updatedLog : texts.addedLog);
        break;
    case ResponseType::serverError:
        LOG_ERROR(edit ? texts.updateServerErrorLog : texts.addServerErrorLog);
        break;
    default:
        LOG_ERROR(edit ? texts.editOtherErrorLog : texts.addOtherErrorLog);
        break;
    }
}

} // namespace

UserListSheet::UserListSheet(Texts texts, QWidget* parent) : BaseVC(parent, Qt::Dialog), m_texts(std::move(texts)) {}

UserListSheet::~UserListSheet() = default;

void UserListSheet::setForm(const Form& form)
{
    m_form = form;
    setWindowModality(Qt::WindowModal);
    m_form.cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(m_form.save, &QPushButton::clicked, this, &UserListSheet::saveClick);
    connect(m_form.cancel, &QPushButton::clicked, this, &UserListSheet::cancelClick);
    ListWindowKeys::returnPressesButtons(this);
}

void UserListSheet::viewDidLoad()
{
    if (hasEntry()) {
        loadEntry();
        isEdit = true;
    }
    // isEdit is set just above, so an entry gives the edit title.
    const QString& title = isEdit ? m_texts.editTitle : m_texts.addTitle;
    if (!title.isEmpty()) {
        setWindowTitle(title);
    }
    for (QLineEdit* field : {m_form.required, m_form.other}) {
        connect(field, &QLineEdit::textChanged, this, &UserListSheet::controlTextDidChange);
        // Return in a field saves, as the default button of a dialog would.
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (m_form.save->isEnabled()) {
                saveClick();
            }
        });
    }
    validateFields();
}

void UserListSheet::controlTextDidChange()
{
    validateFields();
}

void UserListSheet::validateFields()
{
    m_form.save->setEnabled(!m_saving && !m_form.required->text().isEmpty());
}

void UserListSheet::saveClick()
{
    if (m_saving || m_form.required->text().isEmpty()) {
        return;
    }
    // An edit needs both the flag and an entry still present; otherwise the fields are sent as a
    // new entry.
    const bool edit = isEdit && hasEntry();
    setSaving(true);
    const QPointer<UserListSheet> self(this);
    const bool sent = sendEntry(
        edit, [self, edit, texts = m_texts, entry = entryText(), refresher = listRefresher()](ResponseType result) {
            logSaveResult(texts, result, edit);
            if (self) {
                self->onSaveResult(result, edit, entry);
                return;
            }
            // The sheet went with its window; the answer is still the user's.
            if (result == ResponseType::success) {
                refresher();
            } else {
                tellChangeNotMade(QStringLiteral("Error"), listSaveAlertMessage(result, edit, texts.kind), entry);
            }
        });
    // Nothing was sent, for example because nobody is signed in, so no answer will come to unlock
    // the form; it is unlocked here.
    if (!sent) {
        setSaving(false);
        return;
    }
    // This fetch starts before the answer, so it may not yet show the change.
    if (m_texts.refreshWhenSent) {
        refreshList();
    }
}

void UserListSheet::cancelClick()
{
    close();
}

void UserListSheet::closeEvent(QCloseEvent* event)
{
    BaseVC::closeEvent(event);
    // A sheet closed while its save runs stays until the answer, which may still need to be told.
    if (event->isAccepted() && !m_saving) {
        deleteLater();
    }
}

void UserListSheet::onSaveResult(ResponseType result, bool edit, const QString& entryText)
{
    setSaving(false);
    finishSheetSave(
        *this, result == ResponseType::success, [this] { refreshList(); }, QStringLiteral("Error"),
        listSaveAlertMessage(result, edit, m_texts.kind), entryText);
}

QString UserListSheet::entryText() const
{
    // For example, labels "Spoken" and "Written" with fields "btw" and "by the way" give "Spoken:
    // btw", a newline, then "Written: by the way".
    return QStringLiteral("%1: %2\n%3: %4")
        .arg(m_texts.requiredLabel, m_form.required->text(), m_texts.otherLabel, m_form.other->text());
}

void UserListSheet::setSaving(bool saving)
{
    m_saving = saving;
    // Read-only rather than disabled, so the typed text stays visible and selectable while the
    // save runs.
    m_form.required->setReadOnly(saving);
    m_form.other->setReadOnly(saving);
    validateFields();
}
