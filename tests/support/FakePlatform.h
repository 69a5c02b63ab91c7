#pragma once

#include "platform/Platform.h"

class FakeScheduler;
class FakeDialogs;
class FakeSystemInfo;
class FakeSingleInstance;
class FakeRelauncher;
class FakePowerEvents;

// The fake set installed by every test program. Tests reach the fakes through the typed accessors.
class FakePlatform : public Platform
{
public:
    FakePlatform();

    // Installs a fresh fake set and returns it.
    static FakePlatform& installFresh();
    static FakePlatform& current();

    FakeScheduler& fakeScheduler();
    FakeDialogs& fakeDialogs();
    FakeSystemInfo& fakeSystemInfo();
    FakeSingleInstance& fakeSingleInstance();
    FakeRelauncher& fakeRelauncher();
    FakePowerEvents& fakePowerEvents();
};
