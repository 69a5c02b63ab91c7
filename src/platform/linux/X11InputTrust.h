#pragma once

#include "platform/InputTrust.h"

// Synthesised input needs no permission on X11, only the XTEST extension of the server.
class X11InputTrust : public InputTrust
{
public:
    bool isAvailable() const override;
    QString unavailableReason() const override;

    bool isTrusted() const override;
    // There is nothing to open on X11.
    bool openSettings() override { return false; }
};
