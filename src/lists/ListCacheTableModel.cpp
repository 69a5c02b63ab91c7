/*
 * Adapts two callbacks to QAbstractTableModel. The row count and cell text come from the window's
 * functions at each query; the column identifiers and titles come from the fixed list given at
 * construction.
 */
#include "lists/ListCacheTableModel.h"

ListCacheTableModel::ListCacheTableModel(QList<Column> columns, RowCount rowCount, CellText cellText, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)), m_rowCount(std::move(rowCount)),
      m_cellText(std::move(cellText))
{
}

QString ListCacheTableModel::columnIdentifier(int column) const
{
    // An out-of-range column gives an empty identifier, which is then passed to the cell-text
    // callback.
    return column >= 0 && column < m_columns.size() ? m_columns.at(column).identifier : QString();
}

void ListCacheTableModel::reloadData()
{
    // The model holds no data, so the empty reset pair only makes the views query everything
    // again.
    beginResetModel();
    endResetModel();
}

int ListCacheTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: no index has children.
    return parent.isValid() ? 0 : m_rowCount();
}

int ListCacheTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant ListCacheTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole) {
        return {};
    }
    return m_cellText(columnIdentifier(index.column()), index.row());
}

QVariant ListCacheTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_columns.size()) {
        // Vertical headers, other roles and out-of-range sections get the base class's default.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return m_columns.at(section).title;
}
