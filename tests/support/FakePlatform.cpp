#include "FakePlatform.h"

#include "FakeDialogs.h"
#include "FakeScheduler.h"
#include "FakeSystemInfo.h"

FakePlatform::FakePlatform()
{
    setScheduler(std::make_unique<FakeScheduler>());
    setDialogs(std::make_unique<FakeDialogs>());
    setSystemInfo(std::make_unique<FakeSystemInfo>());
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
