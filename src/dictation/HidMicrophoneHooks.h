#pragma once

#include "dictation/MainWindowHooks.h"

class HIDMonitor;

// Fills the main window's HID microphone hooks: starting the watcher makes a new HID delegate that reports to the
// window, stopping drops it, and the LED is written with the model the microphone announced. The watcher is
// stopped when the application quits.
namespace HidMicrophoneHooks {
void install(MainWindowHooks& hooks, HIDMonitor& monitor);
void install(MainWindowHooks& hooks);
} // namespace HidMicrophoneHooks
