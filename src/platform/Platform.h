/*
 * Holds one owned object per operating-system facility and hands each out by reference from a
 * process-wide set reached through current(). A new Platform starts with every slot answering as
 * unavailable, except the scheduler, which is a working QtScheduler. Setters then replace slots
 * one by one before install() makes the set current. Destruction resets every facility before the
 * scheduler.
 */
#pragma once

#include <memory>

#include "platform/AudioDevices.h"
#include "platform/AudioFileWriter.h"
#include "platform/AudioInput.h"
#include "platform/Dialogs.h"
#include "platform/HidBackend.h"
#include "platform/InputTrust.h"
#include "platform/KeyMonitors.h"
#include "platform/KeySynth.h"
#include "platform/Keychain.h"
#include "platform/NetworkStatus.h"
#include "platform/Pasteboard.h"
#include "platform/PowerEvents.h"
#include "platform/Relauncher.h"
#include "platform/Scheduler.h"
#include "platform/SingleInstance.h"
#include "platform/SleepInhibitor.h"
#include "platform/SystemInfoSource.h"
#include "platform/Workspace.h"

// One object per operating-system facility. main() installs the Linux set, tests a fake set. Slots that nobody
// fills answer as "unavailable" instead of crashing.
class Platform
{
public:
    // Every slot gets an unavailable facility whose reason is "not provided on this platform";
    // only the scheduler is real.
    Platform();
    // Resets the facilities in reverse declaration order and the scheduler last, because a
    // facility torn down during a recording may still stop a timer on it.
    virtual ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // When install() was never called, creates and keeps an all-unavailable set on first use, so
    // callers still get usable references.
    static Platform& current();
    // Also true once current() has created its default set, so it tells whether a set exists, not
    // whether one was installed.
    static bool isInstalled();
    // Replaces the current set; the previous one is destroyed.
    static void install(std::unique_ptr<Platform> platform);

    // Each accessor dereferences its slot without a check, so a slot must never be set to null.
    Pasteboard& pasteboard() { return *m_pasteboard; }
    KeySynth& keySynth() { return *m_keySynth; }
    Workspace& workspace() { return *m_workspace; }
    KeyMonitors& keyMonitors() { return *m_keyMonitors; }
    InputTrust& inputTrust() { return *m_inputTrust; }
    AudioInput& audioInput() { return *m_audioInput; }
    AudioDevices& audioDevices() { return *m_audioDevices; }
    AudioFileWriter& audioFileWriter() { return *m_audioFileWriter; }
    HidBackend& hid() { return *m_hid; }
    Keychain& keychain() { return *m_keychain; }
    PowerEvents& powerEvents() { return *m_powerEvents; }
    SleepInhibitor& sleepInhibitor() { return *m_sleepInhibitor; }
    NetworkStatus& networkStatus() { return *m_networkStatus; }
    Relauncher& relauncher() { return *m_relauncher; }
    SystemInfoSource& systemInfo() { return *m_systemInfo; }
    Dialogs& dialogs() { return *m_dialogs; }
    Scheduler& scheduler() { return *m_scheduler; }
    SingleInstance& singleInstance() { return *m_singleInstance; }

    // A setter destroys the facility it replaces at once; references taken earlier from its
    // accessor then point at freed memory.
    void setPasteboard(std::unique_ptr<Pasteboard> f) { m_pasteboard = std::move(f); }
    void setKeySynth(std::unique_ptr<KeySynth> f) { m_keySynth = std::move(f); }
    void setWorkspace(std::unique_ptr<Workspace> f) { m_workspace = std::move(f); }
    void setKeyMonitors(std::unique_ptr<KeyMonitors> f) { m_keyMonitors = std::move(f); }
    void setInputTrust(std::unique_ptr<InputTrust> f) { m_inputTrust = std::move(f); }
    void setAudioInput(std::unique_ptr<AudioInput> f) { m_audioInput = std::move(f); }
    void setAudioDevices(std::unique_ptr<AudioDevices> f) { m_audioDevices = std::move(f); }
    void setAudioFileWriter(std::unique_ptr<AudioFileWriter> f) { m_audioFileWriter = std::move(f); }
    void setHid(std::unique_ptr<HidBackend> f) { m_hid = std::move(f); }
    void setKeychain(std::unique_ptr<Keychain> f) { m_keychain = std::move(f); }
    void setPowerEvents(std::unique_ptr<PowerEvents> f) { m_powerEvents = std::move(f); }
    void setSleepInhibitor(std::unique_ptr<SleepInhibitor> f) { m_sleepInhibitor = std::move(f); }
    void setNetworkStatus(std::unique_ptr<NetworkStatus> f) { m_networkStatus = std::move(f); }
    void setRelauncher(std::unique_ptr<Relauncher> f) { m_relauncher = std::move(f); }
    void setSystemInfo(std::unique_ptr<SystemInfoSource> f) { m_systemInfo = std::move(f); }
    void setDialogs(std::unique_ptr<Dialogs> f) { m_dialogs = std::move(f); }
    // When the old scheduler is a QtScheduler, its pending timers are deleted with it and never
    // fire.
    void setScheduler(std::unique_ptr<Scheduler> f) { m_scheduler = std::move(f); }
    void setSingleInstance(std::unique_ptr<SingleInstance> f) { m_singleInstance = std::move(f); }

private:
    std::unique_ptr<Pasteboard> m_pasteboard;
    std::unique_ptr<KeySynth> m_keySynth;
    std::unique_ptr<Workspace> m_workspace;
    std::unique_ptr<KeyMonitors> m_keyMonitors;
    std::unique_ptr<InputTrust> m_inputTrust;
    std::unique_ptr<AudioInput> m_audioInput;
    std::unique_ptr<AudioDevices> m_audioDevices;
    std::unique_ptr<AudioFileWriter> m_audioFileWriter;
    std::unique_ptr<HidBackend> m_hid;
    std::unique_ptr<Keychain> m_keychain;
    std::unique_ptr<PowerEvents> m_powerEvents;
    std::unique_ptr<SleepInhibitor> m_sleepInhibitor;
    std::unique_ptr<NetworkStatus> m_networkStatus;
    std::unique_ptr<Relauncher> m_relauncher;
    std::unique_ptr<SystemInfoSource> m_systemInfo;
    std::unique_ptr<Dialogs> m_dialogs;
    // Outlives every other facility (see ~Platform), whatever its place here.
    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<SingleInstance> m_singleInstance;
};
