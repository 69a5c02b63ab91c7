/*
 * Builds a Platform whose every service is a fake, installs it as the current platform, and gives
 * tests typed access to each fake. The typed accessors downcast the base service getters. They
 * therefore hold only while each service is still the fake the constructor set. Replacing a
 * service through its setter with another implementation breaks that precondition for the matching
 * accessor.
 */
#include "FakePlatform.h"

#include "FakeAudioDevices.h"
#include "FakeAudioFileWriter.h"
#include "FakeAudioInput.h"
#include "FakeDialogs.h"
#include "FakeHidBackend.h"
#include "FakeInputTrust.h"
#include "FakeKeyMonitors.h"
#include "FakeKeySynth.h"
#include "FakeKeychain.h"
#include "FakeNetworkStatus.h"
#include "FakePasteboard.h"
#include "FakePowerEvents.h"
#include "FakeRelauncher.h"
#include "FakeScheduler.h"
#include "FakeSingleInstance.h"
#include "FakeSleepInhibitor.h"
#include "FakeSystemInfo.h"
#include "FakeWorkspace.h"

// A new fake per service, so each installFresh starts a test with no plugged HID devices, no
// keychain items and an empty clipboard.
FakePlatform::FakePlatform()
{
    setScheduler(std::make_unique<FakeScheduler>());
    setAudioInput(std::make_unique<FakeAudioInput>());
    setAudioDevices(std::make_unique<FakeAudioDevices>());
    setAudioFileWriter(std::make_unique<FakeAudioFileWriter>());
    setPasteboard(std::make_unique<FakePasteboard>());
    setKeySynth(std::make_unique<FakeKeySynth>());
    setWorkspace(std::make_unique<FakeWorkspace>());
    setInputTrust(std::make_unique<FakeInputTrust>());
    setDialogs(std::make_unique<FakeDialogs>());
    setSystemInfo(std::make_unique<FakeSystemInfo>());
    setSingleInstance(std::make_unique<FakeSingleInstance>());
    setRelauncher(std::make_unique<FakeRelauncher>());
    setPowerEvents(std::make_unique<FakePowerEvents>());
    setKeychain(std::make_unique<FakeKeychain>());
    setNetworkStatus(std::make_unique<FakeNetworkStatus>());
    setKeyMonitors(std::make_unique<FakeKeyMonitors>());
    setSleepInhibitor(std::make_unique<FakeSleepInhibitor>());
    setHid(std::make_unique<FakeHidBackend>());
}

FakePlatform& FakePlatform::installFresh()
{
    // The reference is taken before ownership moves into Platform::install, and it points at the
    // object install now owns.
    auto platform = std::make_unique<FakePlatform>();
    FakePlatform& ref = *platform;
    Platform::install(std::move(platform));
    return ref;
}

FakePlatform& FakePlatform::current()
{
    // This assumes the installed platform is a FakePlatform, as installFresh arranges; it must not
    // be called while some other Platform is installed.
    return static_cast<FakePlatform&>(Platform::current());
}

FakeScheduler& FakePlatform::fakeScheduler()
{
    // Like every accessor below, this is valid because the constructor installed a FakeScheduler
    // for this service.
    return static_cast<FakeScheduler&>(scheduler());
}

FakeAudioInput& FakePlatform::fakeAudioInput()
{
    return static_cast<FakeAudioInput&>(audioInput());
}

FakeAudioDevices& FakePlatform::fakeAudioDevices()
{
    return static_cast<FakeAudioDevices&>(audioDevices());
}

FakeAudioFileWriter& FakePlatform::fakeAudioFileWriter()
{
    return static_cast<FakeAudioFileWriter&>(audioFileWriter());
}

FakePasteboard& FakePlatform::fakePasteboard()
{
    return static_cast<FakePasteboard&>(pasteboard());
}

FakeKeySynth& FakePlatform::fakeKeySynth()
{
    return static_cast<FakeKeySynth&>(keySynth());
}

FakeWorkspace& FakePlatform::fakeWorkspace()
{
    return static_cast<FakeWorkspace&>(workspace());
}

FakeInputTrust& FakePlatform::fakeInputTrust()
{
    return static_cast<FakeInputTrust&>(inputTrust());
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

FakeKeychain& FakePlatform::fakeKeychain()
{
    return static_cast<FakeKeychain&>(keychain());
}

FakeNetworkStatus& FakePlatform::fakeNetworkStatus()
{
    return static_cast<FakeNetworkStatus&>(networkStatus());
}

FakeKeyMonitors& FakePlatform::fakeKeyMonitors()
{
    return static_cast<FakeKeyMonitors&>(keyMonitors());
}

FakeSleepInhibitor& FakePlatform::fakeSleepInhibitor()
{
    return static_cast<FakeSleepInhibitor&>(sleepInhibitor());
}

FakeHidBackend& FakePlatform::fakeHid()
{
    // Unlike the other fakes, this one is shared with a watcher thread, so tests read it through
    // its own locking getters.
    return static_cast<FakeHidBackend&>(hid());
}
