#include "dictation/HidMicrophoneHooks.h"

#include <QCoreApplication>
#include <memory>

#include "dictation/AudioInputDevices.h"
#include "microphones/HIDMonitor.h"
#include "microphones/HIDUSBDelegate.h"
#include "preferences/PreferencesHelper.h"

namespace {

// Passes the delegate's findings on to the window through the hooks' callbacks.
class WindowLink : public HIDUSBDelegateHelper
{
public:
    WindowLink(std::function<void(const QString&)> run, std::function<void(RFDevice*)> connected)
        : m_run(std::move(run)), m_connected(std::move(connected))
    {
    }
    RFDevice* connectedDevice() const override { return m_device; }
    void setConnectedDevice(RFDevice* device) override
    {
        m_device = device;
        if (m_connected) {
            m_connected(device);
        }
    }
    void runCommand(const QString& command) override
    {
        if (m_run) {
            m_run(command);
        }
    }

private:
    std::function<void(const QString&)> m_run;
    std::function<void(RFDevice*)> m_connected;
    RFDevice* m_device = nullptr;
};

struct State
{
    explicit State(HIDMonitor& watcher) : monitor(watcher) {}

    // The window's microphone goes before the delegate that owns it.
    void dropDelegate()
    {
        if (link && link->connectedDevice()) {
            link->setConnectedDevice(nullptr);
        }
        delegate.reset();
        link.reset();
    }

    HIDMonitor& monitor;
    std::unique_ptr<WindowLink> link;
    std::unique_ptr<HIDUSBDelegate> delegate;
};

} // namespace

void HidMicrophoneHooks::install(MainWindowHooks& hooks, HIDMonitor& monitor)
{
    auto state = std::make_shared<State>(monitor);
    hooks.startHidMonitoring = [state](std::function<void(const QString&)> runCommand,
                                       std::function<void(RFDevice*)> deviceConnected) {
        // A new delegate starts with no devices, so the watcher starts afresh and announces them again.
        state->dropDelegate();
        if (state->monitor.isMonitoring()) {
            state->monitor.stopMonitoring();
        }
        state->monitor.startMonitoring();
        state->link = std::make_unique<WindowLink>(std::move(runCommand), std::move(deviceConnected));
        HIDUSBDelegate::Calls calls;
        calls.setDevice = [](const HIDDevice& microphone) { setMicrophoneDevice(microphone.name, microphone.path); };
        calls.setHIDDevice = [](const QString& name, bool active) { PreferencesHelper::setHIDDevice(name, active); };
        state->delegate = std::make_unique<HIDUSBDelegate>(std::move(calls));
        state->delegate->setDelegate(state->link.get());
    };
    hooks.stopHidMonitoring = [state] {
        state->dropDelegate();
        state->monitor.stopMonitoring();
    };
    hooks.writeMicrophoneLight = [](RFDevice& device, const QString& command, const QString&) {
        device.write(command);
    };
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // The watcher's thread uses the platform, which goes away after the event loop ends. Weakly held, so that
        // the delegate goes with the hooks that own it rather than live on with the application.
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [weak = std::weak_ptr<State>(state)] {
            const std::shared_ptr<State> state = weak.lock();
            if (!state) {
                return;
            }
            state->dropDelegate();
            if (state->monitor.isMonitoring()) {
                state->monitor.stopMonitoring();
            }
        });
    }
}

void HidMicrophoneHooks::install(MainWindowHooks& hooks)
{
    install(hooks, HIDMonitor::shared());
}
