#pragma once

#include <QString>
#include <functional>

#include "core/BaseVC.h"
#include "lists/HTTPStatusCode.h"

class QLineEdit;
class QPushButton;

// The sheet in which the user adds an entry to one of the lists or changes the one chosen in it. It stays open with
// what the user typed until the service has answered: it closes when the change was made, and otherwise alerts and
// keeps the fields, so nothing typed is lost to a refused or lost request. The list window that opens it is its
// parent, so the sheet never outlives it; its save's answer does: closed, or gone with its window, the sheet still
// has a refusal told, with the entry's text, and a success fetch the list again. A subclass brings the form, the
// entry and its service.
class UserListSheet : public BaseVC
{
    Q_OBJECT

public:
    using ChangeCompletion = std::function<void(HTTPStatusCode::ResponseType)>;

    // The names and texts of one list's sheet.
    struct Texts
    {
        // Names the entry in the alerts ("Server Error adding Substitution"...).
        QString kind;
        // Logged for each answer to an add, then to an edit.
        QString addedLog;
        QString updatedLog;
        QString addServerErrorLog;
        QString updateServerErrorLog;
        QString addOtherErrorLog;
        QString editOtherErrorLog;
        // Name the two fields where an alert repeats what the user typed ("Spoken", "Written"...).
        QString requiredLabel;
        QString otherLabel;
        // The window titles; empty keeps the form's own.
        QString addTitle;
        QString editTitle;
        // Whether the list is fetched again as soon as a change is sent, as well as once it is made.
        bool refreshWhenSent = false;
    };

    ~UserListSheet() override;

    // Set once the sheet has loaded with an entry.
    bool isEdit = false;

    // True from a save until its answer; Save and the fields are locked meanwhile.
    bool isSaving() const { return m_saving; }

    // Runs on every change of either field.
    void controlTextDidChange();
    // Save is enabled exactly when the first field has at least one character.
    void validateFields();
    // Sends the new or changed entry and waits for the answer.
    void saveClick();
    // Closes the sheet without saving.
    void cancelClick();

protected:
    // The form's parts: the field that must not be empty, the other one, and the two buttons.
    struct Form
    {
        QLineEdit* required = nullptr;
        QLineEdit* other = nullptr;
        QPushButton* save = nullptr;
        QPushButton* cancel = nullptr;
    };

    UserListSheet(Texts texts, QWidget* parent);
    // Once the subclass has set up its form.
    void setForm(const Form& form);

    // Whether there is an entry to edit.
    virtual bool hasEntry() const = 0;
    // Fills the fields from the entry being edited.
    virtual void loadEntry() = 0;
    // Sends the fields as the changed entry, or as a new one; false when nothing was sent.
    virtual bool sendEntry(bool edit, ChangeCompletion completion) = 0;
    // Asks the list window, if any, to fetch the list again.
    virtual void refreshList() = 0;
    // The same once this sheet and its window may be gone: needs neither of them.
    virtual std::function<void()> listRefresher() const = 0;

    void viewDidLoad() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void onSaveResult(HTTPStatusCode::ResponseType result, bool edit, const QString& entryText);
    // What the user typed, for an alert that has no sheet to show it.
    QString entryText() const;
    void setSaving(bool saving);

    Texts m_texts;
    Form m_form;
    bool m_saving = false;
};
