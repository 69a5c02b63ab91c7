#pragma once

#include <QMainWindow>
#include <memory>

#include "preferences/InputDeviceAccess.h"

class QTabWidget;
class PreferenceControllerGeneral;
class PreferenceControllerAdvanced;
class PreferenceControllerUser;
class PreferenceControllerHotKeys;

namespace Ui {
class PreferencesWindowController;
}

// The preferences window: one window with the General, Advanced, User and Hot Keys tabs, whose title is the shown
// tab's. There is no save step, every control stores its setting as it changes, so closing loses nothing. While the
// window is open the account items of the application menu are disabled; they come back however it closes (close
// button, Escape, Ctrl+W, or closed with every window). Main thread only.
class PreferencesWindowController : public QMainWindow
{
    Q_OBJECT

public:
    explicit PreferencesWindowController(InputDeviceAccess devices, QWidget* parent = nullptr);
    ~PreferencesWindowController() override;

    static constexpr int windowWidth = 610;
    static constexpr int windowHeight = 350;

    // Opens the window, or brings the open one to the front.
    static PreferencesWindowController* openWindow(const InputDeviceAccess& devices);
    // The open window, if any.
    static PreferencesWindowController* current();
    // Makes the application menu's and the gear menu's "Settings" open this window, and holds debug logging to its
    // 24 hours from this start on. main() calls it once.
    static void registerPreferencesWindow(InputDeviceAccess devices);

    QTabWidget* tabHeader() const;
    PreferenceControllerGeneral* general() const { return m_general; }
    PreferenceControllerAdvanced* advanced() const { return m_advanced; }
    PreferenceControllerUser* user() const { return m_user; }
    PreferenceControllerHotKeys* hotKeys() const { return m_hotKeys; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void windowDidLoad();

    std::unique_ptr<Ui::PreferencesWindowController> m_ui;
    PreferenceControllerGeneral* m_general = nullptr;
    PreferenceControllerAdvanced* m_advanced = nullptr;
    PreferenceControllerUser* m_user = nullptr;
    PreferenceControllerHotKeys* m_hotKeys = nullptr;
};
