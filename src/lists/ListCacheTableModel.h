#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <functional>

// A table model that keeps no rows of its own: it asks its window for the number of rows and for each cell's text
// at the moment the view draws, so the view always shows the cached list as it is. reloadData() tells the view that
// the whole list may have changed.
class ListCacheTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Column
    {
        QString identifier;
        QString title;
    };
    using RowCount = std::function<int()>;
    using CellText = std::function<QString(const QString& columnIdentifier, int row)>;

    ListCacheTableModel(QList<Column> columns, RowCount rowCount, CellText cellText, QObject* parent = nullptr);

    QString columnIdentifier(int column) const;
    void reloadData();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<Column> m_columns;
    RowCount m_rowCount;
    CellText m_cellText;
};
