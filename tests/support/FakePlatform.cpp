#include "FakePlatform.h"

#include "FakeDialogs.h"
#include "FakeScheduler.h"
#include "FakePowerEvents.h"
#include "FakeRelauncher.h"
#include "FakeSingleInstance.h"
#include "FakeSystemInfo.h"

FakePlatform::FakePlatform()
{
    setScheduler(std::make_unique<FakeScheduler>());
    setDialogs(std::make_unique<FakeDialogs>());
    setSystemInfo(std::make_unique<FakeSystemInfo>());
    setSingleInstance(std::make_unique<FakeSingleInstance>());
    setRelauncher(std::make_unique<FakeRelauncher>());
    setPowerEvents(std::make_unique<FakePowerEvents>());
}

FakePlatform& FakePlatform::installFresh()
{
    auto platform = std::make_unique<FakePlatform>();
    FakePlatform& ref = *platform;
    Platform::install(std::move(platform));
    return ref;
}

FakePlatform& FakePlatform::current()
{
    return static_cast<FakePlatform&>(Platform::current());
}

FakeScheduler& FakePlatform::fakeScheduler()
{
    return static_cast<FakeScheduler&>(scheduler());
}

FakeDialogs& FakePlatform::fakeDialogs()
{
    return static_cast<FakeDialogs&>(dialogs());
}

FakeSystemInfo& FakePlatform::fakeSystemInfo()
{
    return static_cast<FakeSystemInfo&>(systemInfo());
}

FakeSingleInstance& FakePlatform::fakeSingleInstance()
{
    return static_cast<FakeSingleInstance&>(singleInstance());
}

FakeRelauncher& FakePlatform::fakeRelauncher()
{
    return static_cast<FakeRelauncher&>(relauncher());
}

FakePowerEvents& FakePlatform::fakePowerEvents()
{
    return static_cast<FakePowerEvents&>(powerEvents());
}
