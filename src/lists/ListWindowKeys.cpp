#include "lists/ListWindowKeys.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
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

void returnPressesButtons(QWidget* window)
{
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (!button->isDefault()) {
            button->setAutoDefault(true);
        }
    }
}

void enableWithSelection(QAbstractItemView* table, const QList<QAbstractButton*>& buttons)
{
    // Only the selection and the buttons are looked at, each through a guard: a table going away resets its model
    // on the way, while the table itself is half destroyed and the window's buttons may be gone already.
    QItemSelectionModel* selection = table->selectionModel();
    const QPointer<QItemSelectionModel> watched(selection);
    QList<QPointer<QAbstractButton>> guarded;
    for (QAbstractButton* button : buttons) {
        guarded.append(button);
    }
    const auto update = [watched, guarded] {
        const bool selected = watched && !watched->selectedRows().isEmpty();
        for (const QPointer<QAbstractButton>& button : guarded) {
            if (button) {
                button->setEnabled(selected);
            }
        }
    };
    update();
    if (!selection) {
        return;
    }
    QObject::connect(selection, &QItemSelectionModel::selectionChanged, selection, update);
    // A reset of the model drops the selection without telling.
    if (QAbstractItemModel* model = selection->model()) {
        QObject::connect(model, &QAbstractItemModel::modelReset, selection, update);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, selection, update);
    }
}

} // namespace ListWindowKeys
