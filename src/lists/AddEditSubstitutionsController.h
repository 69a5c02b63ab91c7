#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "core/BaseVC.h"
#include "core/Substitutions.h"
#include "lists/HTTPStatusCode.h"

class SubDelegate;
class SubstitutionsNetworkService;

namespace Ui {
class AddEditSubstitutionsController;
}

// The sheet in which the user adds a substitution or changes the one chosen in the list. It stays open with what
// the user typed until the service has answered: it closes when the change was made, and otherwise alerts and
// keeps the fields, so nothing typed is lost to a refused or lost request. The list window that opens it is its
// parent, so the sheet never outlives it.
class AddEditSubstitutionsController : public BaseVC
{
    Q_OBJECT

public:
    explicit AddEditSubstitutionsController(SubstitutionsNetworkService& service, QWidget* parent = nullptr);
    ~AddEditSubstitutionsController() override;

    // The entry being edited, set by the list window before the sheet loads; absent to add a new one.
    std::optional<Substitutions> data;
    // The list window to refresh.
    SubDelegate* delegate = nullptr;
    // Set once the sheet has loaded with an entry.
    bool isEdit = false;

    // True from a save until its answer; Save and the fields are locked meanwhile.
    bool isSaving() const { return m_saving; }

    // Runs on every change of either field.
    void controlTextDidChange();
    // Save is enabled exactly when the spoken text has at least one character.
    void validateFields();
    // Sends the new or changed entry and waits for the answer.
    void saveClick();
    // Closes the sheet without saving.
    void cancelClick();

protected:
    void viewDidLoad() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void onSaveResult(HTTPStatusCode::ResponseType result, bool edit);
    void setSaving(bool saving);

    SubstitutionsNetworkService& m_service;
    std::unique_ptr<Ui::AddEditSubstitutionsController> m_ui;
    bool m_saving = false;
};
