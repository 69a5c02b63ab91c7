/*
 * A trust check whose answer the test sets; openSettings counts its calls and returns the scripted
 * result.
 */
#pragma once

#include "platform/InputTrust.h"

class FakeInputTrust : public InputTrust
{
public:
    bool isTrusted() const override { return trusted; }
    bool openSettings() override
    {
        ++settingsOpened;
        return openSettingsResult;
    }

    bool trusted = true;
    int settingsOpened = 0;
    bool openSettingsResult = false;
};
