#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/ListRecords.h"

class QTableWidget;

// The four-column shortcut table that the list window and the picker share: kind, spoken name, text and owner,
// with the organisation's shortcuts marked " (Org)" and shown in green.
namespace ShortcutTable {

// The rows to show: the whole cached list with `showOrganisation`, else only the user's own shortcuts (owner
// exactly "user"), in cache order.
QList<Shortcuts> rows(const QList<Shortcuts>& cached, bool showOrganisation);
bool isOrganisation(const Shortcuts& shortcut);
// The text of one cell, by column identifier ("type"/"shortcutType", "name"/"shortcutName",
// "action"/"shortcutAction", "ownerType"); none for another identifier.
std::optional<QString> cellText(const Shortcuts& shortcut, const QString& column);
// Names the columns (kept as each header item's Qt::UserRole) and fills the table with the rows.
void fill(QTableWidget* table, const QStringList& columns, const QList<Shortcuts>& rows);
// The text column takes the room the others leave; the short columns (kind, name, owner) fit their contents, with
// a little room either side of every cell's text.
void fitColumns(QTableWidget* table, const QStringList& columns);

} // namespace ShortcutTable
