#pragma once

#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/BaseVC.h"
#include "core/ListRecords.h"
#include "lists/ShortcutDelegate.h"
#include "platform/Scheduler.h"

class QTableWidget;
class ShortcutNetworkService;

namespace Ui {
class ShortcutsPopupController;
}

// The shortcut picker: a small floating window listing the shortcuts. A double click runs the chosen one: an
// "Insert" shortcut's text is pasted into the application that had the focus before the picker opened, a
// "Template" opens in the scratch pad. Then the picker closes.
class ShortcutsPopupController : public BaseVC, public ShortcutDelegate
{
    Q_OBJECT
public:
    // Where the chosen shortcut goes; the main window's side fills it.
    struct Target
    {
        // Makes the frontmost application the paste target.
        std::function<void()> setLastFocusedWindow;
        // The remembered target's name, for the log.
        std::function<std::optional<QString>()> targetName;
        // Pastes an "Insert" shortcut's text into the remembered target.
        std::function<void(const QString& text)> pasteToPreviousWindow;
        // Opens a "Template" shortcut's text in the scratch pad. When empty, the picker posts "externalSCCall" with
        // the spoken name instead.
        std::function<void(const QString& text)> openTemplate;
    };

    static const QStringList columns;
    static constexpr double targetPollInterval = 1.0;

    explicit ShortcutsPopupController(Target target, QWidget* parent = nullptr);
    ShortcutsPopupController(Target target, ShortcutNetworkService& service, QWidget* parent);
    ~ShortcutsPopupController() override;

    // A new floating picker window, shown.
    static ShortcutsPopupController* openWindow(Target target);

    void loadTable();
    void showOrgChange();
    // Runs the shortcut of that row and closes the window; a negative row does nothing.
    void tableViewDoubleClick(int row);
    void updateTargetWindow();
    // ShortcutDelegate
    void refreshTable() override;

    const QList<Shortcuts>& shortcutsList() const { return m_shortcutsList; }
    QTableWidget* tableView() const;
    bool isTargetPolling() const;

protected:
    void viewDidLoad() override;
    void viewWillDisappear() override;

private:
    void stopTimer();

    std::unique_ptr<Ui::ShortcutsPopupController> m_ui;
    Target m_target;
    ShortcutNetworkService& m_service;
    QList<Shortcuts> m_shortcutsList;
    Scheduler::TimerId m_timer = 0;
};
