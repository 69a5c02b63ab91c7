#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/BaseVC.h"
#include "lists/HTTPStatusCode.h"
#include "lists/ListCacheTableModel.h"

class ListSelection;
class QTableView;

namespace Ui {
class UserListWindow;
}

// The window of one of the user's lists: a two-column table drawn straight from DataManager's cache, an add and an
// edit sheet, and a delete after a confirmation. Every fetch it starts reloads the table when it answers, unless the
// window has closed by then. A subclass brings the list's cache, its service and its sheet.
class UserListWindow : public BaseVC
{
    Q_OBJECT

public:
    using ChangeCompletion = std::function<void(HTTPStatusCode::ResponseType)>;

    // The names and texts of one list's window.
    struct Names
    {
        // The window's object name and title.
        QString objectName;
        QString title;
        QList<ListCacheTableModel::Column> columns;
        // The segue identifiers of the add and the edit sheet; the edit sheet needs a selected row.
        QString addSegue;
        QString editSegue;
        // Names the entry in the delete's logs and alerts ("Server Error deleting Substitution"...).
        QString kind;
        // Whether the table shows the cache at once, or only once the first fetch has answered.
        bool showCacheBeforeFetch = false;
        // Whether the list is fetched again as soon as a delete is sent, as well as once it is made.
        bool refreshWhenDeleteSent = false;
    };

    ~UserListWindow() override;

    QTableView* tableView() const;

    int numberOfRows() const;
    // The text of a cell by column identifier; the empty text for an unknown column or row.
    QString objectValue(const QString& columnIdentifier, int row) const;
    // The selected row, or -1.
    int selectedRow() const;

    // Deletes the selected entry once the user has confirmed.
    void deleteClick();

    // False for the edit segue while no row is selected.
    bool shouldPerformSegue(const QString& identifier) const;

protected:
    UserListWindow(Names names, QWidget* parent);

    // How many entries the cache holds; 0 while it has never been filled.
    virtual int cachedCount() const = 0;
    // The text of a cell of a row the cache holds; the empty text for an unknown column.
    virtual QString cellText(const QString& columnIdentifier, int row) const = 0;
    // The id of the entry of a row the cache holds.
    virtual std::optional<QString> entryId(int row) const = 0;
    // Fetches the list; answered runs whatever the answer.
    virtual void fetchList(std::function<void()> answered) = 0;
    // Sends the removal of the entry; false when nothing was sent.
    virtual bool sendDelete(const QString& id, ChangeCompletion completion) = 0;
    // Opens the sheet for the segue.
    virtual void openSheet(const QString& identifier) = 0;

    // Fetches the list again and redraws the table when the answer comes.
    void refreshList();

    void viewDidLoad() override;

private:
    void onDeleteResult(HTTPStatusCode::ResponseType result);
    void showTable();
    void reloadData();

    Names m_names;
    std::unique_ptr<Ui::UserListWindow> m_ui;
    ListCacheTableModel* m_model = nullptr;
    ListSelection* m_selection = nullptr;
};
