#pragma once

#include <memory>
#include <optional>

#include "core/Substitutions.h"
#include "lists/UserListSheet.h"

class SubDelegate;
class SubstitutionsNetworkService;

namespace Ui {
class AddEditSubstitutionsController;
}

// The sheet in which the user adds a substitution or changes the one chosen in the list.
class AddEditSubstitutionsController : public UserListSheet
{
    Q_OBJECT

public:
    explicit AddEditSubstitutionsController(SubstitutionsNetworkService& service, QWidget* parent = nullptr);
    ~AddEditSubstitutionsController() override;

    // The entry being edited, set by the list window before the sheet loads; absent to add a new one.
    std::optional<Substitutions> data;
    // The list window to refresh.
    SubDelegate* delegate = nullptr;

protected:
    bool hasEntry() const override;
    void loadEntry() override;
    bool sendEntry(bool edit, ChangeCompletion completion) override;
    void refreshList() override;
    std::function<void()> listRefresher() const override;

private:
    SubstitutionsNetworkService& m_service;
    std::unique_ptr<Ui::AddEditSubstitutionsController> m_ui;
};
