#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QAbstractItemView;

// Keeps the user's place in a list window's table when the list is reloaded: the entry that was selected stays
// selected wherever it now stands (after an edit, or a reload that moved it); when it is gone (deleted) the entry
// that took its row is selected, or the new last one. The keys that act on the selection (Return, Delete, Space)
// then go on working after a change without the user choosing a row again. Nothing selected stays so.
class ListSelection : public QObject
{
public:
    // The identity of the entry shown at a row; none for an entry without one, which is followed by its row.
    using EntryId = std::function<std::optional<QString>(int row)>;

    ListSelection(QAbstractItemView* table, EntryId entryId);

    // Follows the table's selection; call again whenever the table gets another model (the selection belongs to
    // the model).
    void watch();
    // Runs `replaceRows`, which reloads the table, and then selects as above.
    void reload(const std::function<void()>& replaceRows);

private:
    void remember();
    int rowOf(const QString& id, int rows) const;

    QPointer<QAbstractItemView> m_table;
    EntryId m_entryId;
    QMetaObject::Connection m_watching;
    std::optional<QString> m_id;
    int m_row = -1;
    bool m_reloading = false;
};
