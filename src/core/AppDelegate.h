#pragma once

#include <QObject>
#include <functional>

// The application delegate. For now it holds the settings start-up: the migration of older settings keys and the
// settings that are set at every start.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // Start-up's settings step: migrates older keys, sets the test-mode menu item's check mark from wmTestMode and
    // points audioDebugDirectory at the log folder.
    void setUserDefaults();
    // Turns the keys of older versions into today's settings and removes them.
    void cleanupOldSettings();

    // Receives the check-mark state of the test-mode menu item (WMTestModeState) when the settings are set up.
    void setWMTestModeStateHandler(std::function<void(bool on)> handler);

private:
    std::function<void(bool)> m_wmTestModeState;
};
