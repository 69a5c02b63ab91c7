#include "platform/linux/LinuxPlatform.h"

#include "platform/Platform.h"
#include "platform/linux/DBusPowerEvents.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/linux/LocalSingleInstance.h"
#include "platform/linux/ProcessRelauncher.h"
#include "platform/linux/QtDialogs.h"

std::unique_ptr<Platform> makeLinuxPlatform()
{
    auto platform = std::make_unique<Platform>();
    platform->setSystemInfo(std::make_unique<LinuxSystemInfo>());
    platform->setSingleInstance(std::make_unique<LocalSingleInstance>());
    platform->setRelauncher(std::make_unique<ProcessRelauncher>());
    platform->setPowerEvents(std::make_unique<DBusPowerEvents>());
    platform->setDialogs(std::make_unique<QtDialogs>());
    return platform;
}
