/*
 * Remembers the selected row and its entry id each time the table's selection changes, and reload
 * puts the selection back after the rows are replaced. The helper is a child of the table. It
 * reaches the table through a QPointer, so each method checks whether the table is still there.
 */
#include "lists/ListSelection.h"

#include <algorithm>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QItemSelectionModel>

ListSelection::ListSelection(QAbstractItemView* table, EntryId entryId)
    : QObject(table), m_table(table), m_entryId(std::move(entryId))
{
    watch();
}

void ListSelection::watch()
{
    // Drops the link to the previous selection model before linking the new one.
    disconnect(m_watching);
    QItemSelectionModel* selection = m_table ? m_table->selectionModel() : nullptr;
    if (!selection) {
        return;
    }
    m_watching = connect(selection, &QItemSelectionModel::selectionChanged, this, [this] {
        // A reload drops and remakes the rows on its way; only what the user (or the end of a reload) selects counts.
        if (!m_reloading) {
            remember();
        }
    });
    // Records the selection as it stands now, since no signal comes for it.
    remember();
}

void ListSelection::remember()
{
    const QItemSelectionModel* selection = m_table ? m_table->selectionModel() : nullptr;
    const QModelIndexList rows = selection ? selection->selectedRows() : QModelIndexList();
    if (rows.isEmpty()) {
        m_row = -1;
        m_id.reset();
        return;
    }
    // With several rows selected, only the first is kept.
    m_row = rows.first().row();
    m_id = m_entryId(m_row);
}

int ListSelection::rowOf(const QString& id, int rows) const
{
    for (int row = 0; row < rows; ++row) {
        if (m_entryId(row) == id) {
            return row;
        }
    }
    return -1;
}

void ListSelection::reload(const std::function<void()>& replaceRows)
{
    // Copied before replaceRows; m_reloading keeps remember from overwriting them while the rows
    // change.
    const std::optional<QString> id = m_id;
    const int row = m_row;
    m_reloading = true;
    replaceRows();
    m_reloading = false;
    QAbstractItemModel* model = m_table ? m_table->model() : nullptr;
    QItemSelectionModel* selection = m_table ? m_table->selectionModel() : nullptr;
    if (!model || !selection) {
        return;
    }
    const int rows = model->rowCount();
    int target = id ? rowOf(*id, rows) : -1;
    // With no id, or an id no longer found, the old row is used, capped at the new last row: 6
    // rows with row 5 deleted leave 5, so row 4 is chosen.
    if (target < 0 && row >= 0 && rows > 0) {
        target = std::min(row, rows - 1);
    }
    if (target >= 0) {
        const QModelIndex index = model->index(target, 0);
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_table->scrollTo(index);
    } else {
        selection->clearSelection();
    }
    // Records the outcome even when setCurrentIndex found the same selection and emitted nothing.
    remember();
}
