/*
 * Reports an OS version and computer name taken from public fields a test can change.
 */
#pragma once

#include "platform/SystemInfoSource.h"

class FakeSystemInfo : public SystemInfoSource
{
public:
    QString osVersion() const override { return os; }
    QString computerName() const override { return name; }

    QString os = QStringLiteral("12.6.1");
    QString name = QStringLiteral("Test Computer");
};
