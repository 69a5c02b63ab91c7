#pragma once

#include <QList>
#include <QPointer>
#include <memory>

#include "core/BaseVC.h"
#include "core/ListRecords.h"
#include "lists/ShortcutDelegate.h"

class AddEditShortcutsController;
class ListSelection;
class QTableWidget;
class ShortcutNetworkService;

namespace Ui {
class ShortcutsController;
}

// The shortcut list window: the kept shortcuts in a table (the organisation's only when asked for), deleting the
// user's own after a confirmation, and the add/edit window. Every change is followed by a new load of the list and
// a new grammar upload, so voice shortcuts match the new names.
class ShortcutsController : public BaseVC, public ShortcutDelegate
{
    Q_OBJECT
public:
    // Column identifiers, in table order.
    static const QStringList columns;

    explicit ShortcutsController(QWidget* parent = nullptr);
    ShortcutsController(ShortcutNetworkService& service, QWidget* parent);
    ~ShortcutsController() override;

    // Opens the window, or brings the open one to the front.
    static ShortcutsController* openWindow();

    void loadTable();
    void checkBoxChnage();
    void deleteClick();
    // The add button (no selection needed) and the edit button (a row must be selected, else nothing happens).
    AddEditShortcutsController* addShortcut();
    AddEditShortcutsController* editShortcut();
    // ShortcutDelegate
    void refreshTable() override;

    const QList<Shortcuts>& shortcutsList() const { return m_shortcutsList; }
    QTableWidget* tableView() const;

protected:
    void viewDidLoad() override;

private:
    AddEditShortcutsController* openSheet(const std::optional<Shortcuts>& data);
    void reloadAfterChange();
    int selectedRow() const;

    std::unique_ptr<Ui::ShortcutsController> m_ui;
    ShortcutNetworkService& m_service;
    QList<Shortcuts> m_shortcutsList;
    ListSelection* m_selection = nullptr;
};
