#pragma once

#include <QString>

#include "lists/SubDelegate.h"
#include "lists/UserListWindow.h"

class AddEditSubstitutionsController;
class SubstitutionsNetworkService;

// The window of the user's substitution list.
class SubstitutionsController : public UserListWindow, public SubDelegate
{
    Q_OBJECT

public:
    // The segue identifiers of the sheet.
    static const QString addSegue;  // "addSub"
    static const QString editSegue; // "editSub"

    explicit SubstitutionsController(SubstitutionsNetworkService& service, QWidget* parent = nullptr);
    explicit SubstitutionsController(QWidget* parent = nullptr);
    ~SubstitutionsController() override;

    // Hands the sheet this window and, for the edit segue, a copy of the selected entry.
    void prepare(const QString& identifier, AddEditSubstitutionsController& sheet);
    // Opens the sheet for the segue, window-modal over this window; null when the segue may not run.
    AddEditSubstitutionsController* performSegue(const QString& identifier);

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
    SubstitutionsNetworkService& m_service;
};
