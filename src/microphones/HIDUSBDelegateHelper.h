#pragma once

#include <QString>

class RFDevice;

// What the HID delegate needs of the main window: the microphone in use, and the command words of its buttons.
// Main thread.
class HIDUSBDelegateHelper
{
public:
    virtual ~HIDUSBDelegateHelper() = default;
    virtual RFDevice* connectedDevice() const = 0;
    virtual void setConnectedDevice(RFDevice* device) = 0;
    virtual void runCommand(const QString& command) = 0;
};
