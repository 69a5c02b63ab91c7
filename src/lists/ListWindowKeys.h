#pragma once

#include <QList>
#include <functional>

class QAbstractButton;
class QAbstractItemView;
class QWidget;

// The keyboard of the list windows, alike in all of them: Escape and Ctrl+W close the window, and on the table
// Return (or Enter) opens the selected entry and Delete asks to delete it, as the buttons do. The Edit and Delete
// buttons are enabled only while an entry is selected, so that they never do nothing silently.
namespace ListWindowKeys {

// Escape, Ctrl+W and the desktop's own Close key close `window` while it is the active window.
void closeOnEscape(QWidget* window);

// Return and Enter on the table run `open`; Delete (an empty function: none) runs `remove`. Both only while the
// table has the keyboard focus, so Return on a focused button still presses that button; with no row selected
// they act on the row under the table's keyboard cursor.
void tableKeys(QAbstractItemView* table, const std::function<void()>& open, const std::function<void()>& remove);

// Return and Enter press the focused push button of `window`, as Space does. Outside a dialog Qt leaves them to
// the window, so a focused Add, Edit, Delete, Save or Cancel would otherwise do nothing (or, in a sheet that saves
// on Return, Cancel would save). A default button keeps its own handling.
void returnPressesButtons(QWidget* window);

// Keeps `buttons` enabled exactly while the table has a selected row. Call it again once the table has its model:
// the selection belongs to the model.
void enableWithSelection(QAbstractItemView* table, const QList<QAbstractButton*>& buttons);

} // namespace ListWindowKeys
