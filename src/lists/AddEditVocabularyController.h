#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "core/BaseVC.h"
#include "core/Vocabulary.h"
#include "lists/HTTPStatusCode.h"

class DataDelegate;
class VocabularyNetworkService;

namespace Ui {
class AddEditVocabularyController;
}

// The sheet in which the user adds a vocabulary word or changes the one chosen in the list. It stays open with what
// the user typed until the service has answered: it closes when the change was made, and otherwise alerts and
// keeps the fields. The list window that opens it is its parent, so the sheet never outlives it.
class AddEditVocabularyController : public BaseVC
{
    Q_OBJECT

public:
    explicit AddEditVocabularyController(VocabularyNetworkService& service, QWidget* parent = nullptr);
    ~AddEditVocabularyController() override;

    // The word being edited, set by the list window before the sheet loads; absent to add a new one.
    std::optional<Vocabulary> data;
    // The list window to refresh.
    DataDelegate* delegate = nullptr;
    // Set once the sheet has loaded with a word.
    bool isEdit = false;

    // True from a save until its answer; Save and the fields are locked meanwhile.
    bool isSaving() const { return m_saving; }

    // Runs on every change of either field.
    void controlTextDidChange();
    // Save is enabled exactly when the word has at least one character.
    void validateFields();
    // Sends the new or changed word and waits for the answer.
    void saveClick();
    // Closes the sheet without saving.
    void cancelClick();

protected:
    void viewDidLoad() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void onSaveResult(HTTPStatusCode::ResponseType result, bool edit);
    void setSaving(bool saving);

    VocabularyNetworkService& m_service;
    std::unique_ptr<Ui::AddEditVocabularyController> m_ui;
    bool m_saving = false;
};
