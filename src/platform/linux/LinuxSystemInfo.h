/*
 * Reports the kernel version as major.minor.patch, and the host name.
 */
#pragma once

#include "platform/SystemInfoSource.h"

class LinuxSystemInfo : public SystemInfoSource
{
public:
    QString osVersion() const override;
    QString computerName() const override;
};
