#include "lists/ListWindowKeys.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

namespace ListWindowKeys {

namespace {

void onKeys(QWidget* owner, const QList<QKeySequence>& keys, Qt::ShortcutContext context,
            const std::function<void()>& action)
{
    for (const QKeySequence& sequence : keys) {
        auto* shortcut = new QShortcut(sequence, owner);
        shortcut->setContext(context);
        QObject::connect(shortcut, &QShortcut::activated, owner, action);
    }
}

} // namespace

void closeOnEscape(QWidget* window)
{
    QList<QKeySequence> keys{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const QKeySequence& sequence : QKeySequence::keyBindings(QKeySequence::Close)) {
        if (!keys.contains(sequence)) {
            keys.append(sequence);
        }
    }
    onKeys(window, keys, Qt::WindowShortcut, [window] { window->close(); });
}

void tableKeys(QAbstractItemView* table, const std::function<void()>& open, const std::function<void()>& remove)
{
    // Tab leaves the table instead of walking its cells: the rows are chosen with the arrow keys.
    table->setTabKeyNavigation(false);
    // The table puts its keyboard cursor on a row without selecting it when it takes the focus; a key acts on
    // that row as on a selected one.
    const QPointer<QAbstractItemView> view(table);
    const auto onCursorRow = [view](const std::function<void()>& action) {
        return [view, action] {
            QItemSelectionModel* selection = view ? view->selectionModel() : nullptr;
            if (selection && !selection->hasSelection() && view->currentIndex().isValid()) {
                selection->select(view->currentIndex(),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            }
            action();
        };
    };
    onKeys(table, {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}, Qt::WidgetShortcut, onCursorRow(open));
    if (remove) {
        onKeys(table, {QKeySequence(QKeySequence::Delete)}, Qt::WidgetShortcut, onCursorRow(remove));
    }
}

void enableWithSelection(QAbstractItemView* table, const QList<QAbstractButton*>& buttons)
{
    const QPointer<QAbstractItemView> view(table);
    const auto update = [view, buttons] {
        const QItemSelectionModel* selection = view ? view->selectionModel() : nullptr;
        const bool selected = selection && !selection->selectedRows().isEmpty();
        for (QAbstractButton* button : buttons) {
            button->setEnabled(selected);
        }
    };
    update();
    QItemSelectionModel* selection = table->selectionModel();
    if (!selection) {
        return;
    }
    QObject::connect(selection, &QItemSelectionModel::selectionChanged, table, update);
    // A reset of the model drops the selection without telling.
    if (QAbstractItemModel* model = table->model()) {
        QObject::connect(model, &QAbstractItemModel::modelReset, table, update);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, table, update);
    }
}

} // namespace ListWindowKeys
