#pragma once

#include <QString>
#include <memory>

#include "core/BaseVC.h"
#include "lists/DataDelegate.h"
#include "lists/HTTPStatusCode.h"

class AddEditVocabularyController;
class ListCacheTableModel;
class QTableView;
class VocabularyNetworkService;

namespace Ui {
class VocabularyController;
}

// The window of the user's vocabulary: a two-column table drawn straight from DataManager's cache, an add and an
// edit sheet, and a delete after a confirmation. The table is empty until the first fetch has answered. Every fetch
// it starts reloads the table when it answers, unless the window has closed by then.
class VocabularyController : public BaseVC, public DataDelegate
{
    Q_OBJECT

public:
    // The segue identifiers of the sheet.
    static const QString addSegue;  // "addVocabulary"
    static const QString editSegue; // "editVocabulary"

    explicit VocabularyController(VocabularyNetworkService& service, QWidget* parent = nullptr);
    explicit VocabularyController(QWidget* parent = nullptr);
    ~VocabularyController() override;

    QTableView* tableView() const;

    // 0 while the vocabulary has never been fetched.
    int numberOfRows() const;
    // The text of a cell: the word or how it sounds by column identifier, the empty text otherwise.
    QString objectValue(const QString& columnIdentifier, int row) const;
    // The selected row, or -1.
    int selectedRow() const;

    // Deletes the selected word once the user has confirmed.
    void deleteClick();

    // False for the edit segue while no row is selected.
    bool shouldPerformSegue(const QString& identifier) const;
    // Hands the sheet this window and, for the edit segue, a copy of the selected word.
    void prepare(const QString& identifier, AddEditVocabularyController& sheet);
    // Opens the sheet for the segue, window-modal over this window; null when the segue may not run.
    AddEditVocabularyController* performSegue(const QString& identifier);

    // Fetches the list again and redraws the table when the answer comes.
    void refreshTable() override;

protected:
    void viewDidLoad() override;

private:
    void onDeleteResult(HTTPStatusCode::ResponseType result);
    void reloadData();

    VocabularyNetworkService& m_service;
    std::unique_ptr<Ui::VocabularyController> m_ui;
    ListCacheTableModel* m_model = nullptr;
};
