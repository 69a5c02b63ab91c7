#include "lists/ShortcutTable.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTableWidgetItem>

namespace ShortcutTable {

namespace {

// Cells keep a little room between their text and the grid lines on both sides, in the size the columns are
// fitted to as well as in the drawing, so a column fitted to its contents never has its text touch the lines.
class PaddedCells : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static int padding(const QWidget* view) { return view->fontMetrics().averageCharWidth(); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The selection still fills the whole cell; only the text moves in.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = {};
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, view);

        QStyleOptionViewItem text = option;
        const int inset = view ? padding(view) : 0;
        text.rect.adjust(inset, 0, -inset, 0);
        // The background is drawn already; the text's pass draws neither it nor a second focus mark.
        text.state &= ~(QStyle::State_HasFocus);
        text.showDecorationSelected = false;
        QStyledItemDelegate::paint(painter, text, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (option.widget) {
            size.rwidth() += 2 * padding(option.widget);
        }
        return size;
    }
};

} // namespace

bool isOrganisation(const Shortcuts& shortcut)
{
    return shortcut.ownerType == QStringLiteral("organization");
}

QList<Shortcuts> rows(const QList<Shortcuts>& cached, bool showOrganisation)
{
    if (showOrganisation) {
        return cached;
    }
    QList<Shortcuts> own;
    for (const Shortcuts& shortcut : cached) {
        if (shortcut.ownerType == QStringLiteral("user")) {
            own.append(shortcut);
        }
    }
    return own;
}

std::optional<QString> cellText(const Shortcuts& shortcut, const QString& column)
{
    if (column == QLatin1String("type") || column == QLatin1String("shortcutType")) {
        QString text = shortcut.quickTypeName.value_or(QString());
        if (isOrganisation(shortcut)) {
            text += QStringLiteral(" (Org)");
        }
        return text;
    }
    if (column == QLatin1String("name") || column == QLatin1String("shortcutName")) {
        return shortcut.spokenForm.value_or(QString());
    }
    if (column == QLatin1String("action") || column == QLatin1String("shortcutAction")) {
        return shortcut.writtenForm.value_or(QString());
    }
    if (column == QLatin1String("ownerType")) {
        return shortcut.ownerType.value_or(QString());
    }
    return std::nullopt;
}

void fill(QTableWidget* table, const QStringList& columns, const QList<Shortcuts>& rows)
{
    table->setColumnCount(static_cast<int>(columns.size()));
    for (int column = 0; column < columns.size(); ++column) {
        if (QTableWidgetItem* header = table->horizontalHeaderItem(column)) {
            header->setData(Qt::UserRole, columns[column]);
        }
    }
    table->clearContents();
    table->setRowCount(static_cast<int>(rows.size()));
    const QColor standard = QApplication::palette().color(QPalette::Text);
    for (int row = 0; row < rows.size(); ++row) {
        const QColor colour = isOrganisation(rows[row]) ? QColor(Qt::darkGreen) : standard;
        for (int column = 0; column < columns.size(); ++column) {
            const std::optional<QString> text = cellText(rows[row], columns[column]);
            if (!text) {
                continue;
            }
            auto* item = new QTableWidgetItem(*text);
            item->setForeground(QBrush(colour));
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            table->setItem(row, column, item);
        }
    }
}

void fitColumns(QTableWidget* table, const QStringList& columns)
{
    if (!dynamic_cast<PaddedCells*>(table->itemDelegate())) {
        table->setItemDelegate(new PaddedCells(table));
    }
    // One line per shortcut: a long text ends in "…" rather than wrapping into a row too low to show it.
    table->setWordWrap(false);
    QHeaderView* header = table->horizontalHeader();
    header->setStretchLastSection(false);
    for (int column = 0; column < columns.size(); ++column) {
        const bool text =
            columns[column] == QLatin1String("action") || columns[column] == QLatin1String("shortcutAction");
        header->setSectionResizeMode(column, text ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
}

} // namespace ShortcutTable
