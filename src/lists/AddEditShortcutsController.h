#pragma once

#include <QPointer>
#include <memory>
#include <optional>

#include "core/BaseVC.h"
#include "core/ListRecords.h"

class ShortcutDelegate;
class ShortcutNetworkService;

namespace Ui {
class AddEditShortcutsController;
}

// The window that adds a shortcut or changes one of the user's own: kind, spoken name and text. Save sends it to
// the service; on success the window that opened it refreshes and this one closes, on failure it stays open with
// what the user typed. Closed while the save runs, it still hears the answer: the refresh, or the alert.
class AddEditShortcutsController : public BaseVC
{
    Q_OBJECT
public:
    static const QString organisationWarning;

    explicit AddEditShortcutsController(QWidget* parent = nullptr);
    AddEditShortcutsController(ShortcutNetworkService& service, QWidget* parent);
    ~AddEditShortcutsController() override;

    // Set before the window is shown: the shortcut to change (none: a new one) and who refreshes after a save.
    void setData(const std::optional<Shortcuts>& data) { m_data = data; }
    void setDelegate(ShortcutDelegate* delegate) { m_delegate = delegate; }
    bool isEdit() const { return m_isEdit; }

    void validateFields();
    void saveClicked();
    bool isSending() const { return m_sending; }

protected:
    void viewDidLoad() override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void sendShortcut(const Shortcuts& shortcut, bool update);

    std::unique_ptr<Ui::AddEditShortcutsController> m_ui;
    ShortcutNetworkService& m_service;
    std::optional<Shortcuts> m_data;
    ShortcutDelegate* m_delegate = nullptr;
    bool m_isEdit = false;
    bool m_sending = false;
};
