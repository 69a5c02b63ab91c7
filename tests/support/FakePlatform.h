/*
 * Declares the platform built from fakes and forward-declares each fake type, so this header
 * doesn't pull in their headers. A caller includes a fake's own header before using what its
 * accessor returns.
 */
#pragma once

#include "platform/Platform.h"

class FakeScheduler;
class FakeAudioInput;
class FakeAudioDevices;
class FakeAudioFileWriter;
class FakePasteboard;
class FakeKeySynth;
class FakeWorkspace;
class FakeInputTrust;
class FakeDialogs;
class FakeSystemInfo;
class FakeSingleInstance;
class FakeRelauncher;
class FakePowerEvents;
class FakeKeychain;
class FakeNetworkStatus;
class FakeKeyMonitors;
class FakeSleepInhibitor;
class FakeHidBackend;

// The fake set installed by every test program. Tests reach the fakes through the typed accessors.
class FakePlatform : public Platform
{
public:
    FakePlatform();

    // Installs a fresh fake set and returns it.
    static FakePlatform& installFresh();
    // Returns the installed platform as a FakePlatform, valid only while a FakePlatform is
    // installed.
    static FakePlatform& current();

    // Each accessor returns the fake that the constructor installed for that service.
    FakeScheduler& fakeScheduler();
    FakeAudioInput& fakeAudioInput();
    FakeAudioDevices& fakeAudioDevices();
    FakeAudioFileWriter& fakeAudioFileWriter();
    FakePasteboard& fakePasteboard();
    FakeKeySynth& fakeKeySynth();
    FakeWorkspace& fakeWorkspace();
    FakeInputTrust& fakeInputTrust();
    FakeDialogs& fakeDialogs();
    FakeSystemInfo& fakeSystemInfo();
    FakeSingleInstance& fakeSingleInstance();
    FakeRelauncher& fakeRelauncher();
    FakePowerEvents& fakePowerEvents();
    FakeKeychain& fakeKeychain();
    FakeNetworkStatus& fakeNetworkStatus();
    FakeKeyMonitors& fakeKeyMonitors();
    FakeSleepInhibitor& fakeSleepInhibitor();
    FakeHidBackend& fakeHid();
};
