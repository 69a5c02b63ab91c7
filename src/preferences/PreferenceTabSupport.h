#pragma once

#include <QList>
#include <QString>
#include <functional>

class QComboBox;
class QWidget;

// What the four preference tabs share: their toasts, the window title that follows the shown tab, and the commit
// rule of an editable combo box.
namespace PreferenceTabSupport {

// The tabs' confirmation: a one-second toast (or longer) over the tab.
void showToast(QWidget* tab, const QString& text, int seconds = 1);

// Gives the tab's window the tab's own title (its windowTitle); a tab not yet in a window, or without a title,
// leaves the window title alone.
void takeWindowTitle(QWidget* tab);

// Gives the label column of every form in the tabs one width, the widest label's, so that the fields stand at the
// same place on every tab and do not jump sideways when the user switches tabs.
void alignLabelColumns(const QList<QWidget*>& tabs);

// Shows `text` in the combo box: as its edit text when it is editable, else as the matching item, or (with no
// item current) as the placeholder when no item matches. Emits no user-action signal.
void showText(QComboBox* combo, const QString& text);

// The text a combo box shows: its current item, or the placeholder while no item is current.
QString shownText(const QComboBox* combo);

// Calls `commit` with the combo box's text when the user chooses an item, and when the user finishes typing into
// an editable one (Return or leaving the field) a text other than the one last committed or loaded. Signals of
// changes made by code do not reach it. `markLoaded()` records the text the code has just put there.
class ComboCommit
{
public:
    ComboCommit() = default;
    void connect(QComboBox* combo, QWidget* context, std::function<void(const QString&)> commit);
    void markLoaded();

private:
    void run(const std::function<void(const QString&)>& commit);

    QComboBox* m_combo = nullptr;
    QString m_lastText;
    // A modal alert inside a commit moves the focus, which would finish the editing a second time.
    bool m_running = false;
};

} // namespace PreferenceTabSupport
