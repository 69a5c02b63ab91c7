#pragma once

#include <QString>
#include <memory>

#include "core/BaseVC.h"
#include "lists/HTTPStatusCode.h"
#include "lists/SubDelegate.h"

class AddEditSubstitutionsController;
class ListCacheTableModel;
class QTableView;
class SubstitutionsNetworkService;

namespace Ui {
class SubstitutionsController;
}

// The window of the user's substitution list: a two-column table drawn straight from DataManager's cache, an add
// and an edit sheet, and a delete after a confirmation. Every fetch it starts reloads the table when it answers,
// unless the window has closed by then.
class SubstitutionsController : public BaseVC, public SubDelegate
{
    Q_OBJECT

public:
    // The segue identifiers of the sheet.
    static const QString addSegue;  // "addSub"
    static const QString editSegue; // "editSub"

    explicit SubstitutionsController(SubstitutionsNetworkService& service, QWidget* parent = nullptr);
    explicit SubstitutionsController(QWidget* parent = nullptr);
    ~SubstitutionsController() override;

    QTableView* tableView() const;

    int numberOfRows() const;
    // The text of a cell: the entry's spoken or written text by column identifier, the empty text otherwise.
    QString objectValue(const QString& columnIdentifier, int row) const;
    // The selected row, or -1.
    int selectedRow() const;

    // Deletes the selected entry once the user has confirmed.
    void deleteClick();

    // False for the edit segue while no row is selected.
    bool shouldPerformSegue(const QString& identifier) const;
    // Hands the sheet this window and, for the edit segue, a copy of the selected entry.
    void prepare(const QString& identifier, AddEditSubstitutionsController& sheet);
    // Opens the sheet for the segue, window-modal over this window; null when the segue may not run.
    AddEditSubstitutionsController* performSegue(const QString& identifier);

    // Fetches the list again and redraws the table when the answer comes.
    void refreshTable() override;

protected:
    void viewDidLoad() override;

private:
    void onDeleteResult(HTTPStatusCode::ResponseType result);
    void reloadData();

    SubstitutionsNetworkService& m_service;
    std::unique_ptr<Ui::SubstitutionsController> m_ui;
    ListCacheTableModel* m_model = nullptr;
};
