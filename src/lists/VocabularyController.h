#pragma once

#include <QString>

#include "lists/DataDelegate.h"
#include "lists/UserListWindow.h"

class AddEditVocabularyController;
class VocabularyNetworkService;

// The window of the user's vocabulary (the table is empty until the first fetch has answered).
class VocabularyController : public UserListWindow, public DataDelegate
{
    Q_OBJECT

public:
    // The segue identifiers of the sheet.
    static const QString addSegue;  // "addVocabulary"
    static const QString editSegue; // "editVocabulary"

    explicit VocabularyController(VocabularyNetworkService& service, QWidget* parent = nullptr);
    explicit VocabularyController(QWidget* parent = nullptr);
    ~VocabularyController() override;

    // Hands the sheet this window and, for the edit segue, a copy of the selected entry.
    void prepare(const QString& identifier, AddEditVocabularyController& sheet);
    // Opens the sheet for the segue, window-modal over this window; null when the segue may not run.
    AddEditVocabularyController* performSegue(const QString& identifier);

    // Fetches the list again and redraws the table when the answer comes.
    void refreshTable() override;

protected:
    int cachedCount() const override;
    QString cellText(const QString& columnIdentifier, int row) const override;
    std::optional<QString> entryId(int row) const override;
    void fetchList(std::function<void()> answered) override;
    bool sendDelete(const QString& id, ChangeCompletion completion) override;
    void openSheet(const QString& identifier) override;

private:
    VocabularyNetworkService& m_service;
};
