#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "core/BaseVC.h"
#include "platform/Scheduler.h"

class QTableWidget;

namespace Ui {
class ClipboardHistory;
}

// The clipboard history window: the texts delivered most recently, newest first, as the list stood when the
// window opened. A double click delivers the chosen text again into the application that had the focus before
// the window opened, and closes the window. Each opening makes a new window, which goes when it closes. Main thread
// only.
class ClipboardHistory : public BaseVC
{
    Q_OBJECT

public:
    explicit ClipboardHistory(QWidget* parent = nullptr);
    ~ClipboardHistory() override;

    // Column identifiers: the row number from 1, and the entry without its leading line breaks.
    static const QString itemNumberColumn;
    static const QString clipTextColumn;

    // A new clipboard history window, floating above the other windows, key and in front.
    static ClipboardHistory* openWindow();

    // --- table data ---
    int numberOfRows() const;
    // What the cell of that row and column shows; none for a column of another identifier or a row out of range.
    std::optional<QString> cellText(int row, const QString& columnIdentifier) const;
    QStringList clipboardHistory() const { return m_clipboardHistory; }

    // --- actions ---
    // The table's double action: delivers the selected row's entry again; nothing without a selection.
    void tableViewDoubleClick();
    // The target-polling timer's action.
    void updateTargetWindow();
    bool isPollingTarget() const;

    QTableWidget* tableClipHistory() const;

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reloadData();
    void stopTimer();

    std::unique_ptr<Ui::ClipboardHistory> m_ui;
    QStringList m_clipboardHistory;
    std::optional<Scheduler::TimerId> m_timer;
};
