#pragma once

#include <QString>
#include <cstdint>

#include "platform/Facility.h"

// Synthesised keystrokes posted to whatever has the keyboard focus.
class KeySynth : public Facility
{
public:
    // The platform's paste chord (Ctrl+V here, where macOS uses Command-V).
    virtual bool sendPaste() = 0;
    // One key value in the app's form (modifier flags | virtual key code).
    virtual bool sendKey(std::uint32_t keyValue) = 0;
    // Types text as keystrokes.
    virtual bool typeText(const QString& text) = 0;
};
