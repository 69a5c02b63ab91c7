#pragma once

#include <memory>
#include <optional>

#include "core/Vocabulary.h"
#include "lists/UserListSheet.h"

class DataDelegate;
class VocabularyNetworkService;

namespace Ui {
class AddEditVocabularyController;
}

// The sheet in which the user adds a vocabulary word or changes the one chosen in the list.
class AddEditVocabularyController : public UserListSheet
{
    Q_OBJECT

public:
    explicit AddEditVocabularyController(VocabularyNetworkService& service, QWidget* parent = nullptr);
    ~AddEditVocabularyController() override;

    // The word being edited, set by the list window before the sheet loads; absent to add a new one.
    std::optional<Vocabulary> data;
    // The list window to refresh.
    DataDelegate* delegate = nullptr;

protected:
    bool hasEntry() const override;
    void loadEntry() override;
    bool sendEntry(bool edit, ChangeCompletion completion) override;
    void refreshList() override;
    std::function<void()> listRefresher() const override;

private:
    VocabularyNetworkService& m_service;
    std::unique_ptr<Ui::AddEditVocabularyController> m_ui;
};
