#include "platform/linux/LinuxPlatform.h"

#include "platform/Platform.h"
#include "platform/linux/LinuxSystemInfo.h"

std::unique_ptr<Platform> makeLinuxPlatform()
{
    auto platform = std::make_unique<Platform>();
    platform->setSystemInfo(std::make_unique<LinuxSystemInfo>());
    return platform;
}
