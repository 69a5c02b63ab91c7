/*
 * Builds the Linux Platform by giving it one implementation of each facility, with the audio
 * source chosen from the environment. The keychain and the audio module receive paths that
 * ProgramFiles finds; when such a path is empty, the facility answers as unavailable later instead
 * of anything failing here. One AudioModule is shared by the audio input, the device list and the
 * file writer, so whichever of them loads it first loads it for all.
 */
#include "platform/linux/LinuxPlatform.h"

#include <QtGlobal>

#include "platform/Platform.h"
#include "platform/linux/DBusPowerEvents.h"
#include "platform/linux/DBusSleepInhibitor.h"
#include "platform/linux/FileAudioDevices.h"
#include "platform/linux/HidapiBackend.h"
#include "platform/linux/KeychainHelperStore.h"
#include "platform/linux/LazyAudio.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/linux/LocalSingleInstance.h"
#include "platform/linux/ProcessRelauncher.h"
#include "platform/linux/ProgramFiles.h"
#include "platform/linux/QtDialogs.h"
#include "platform/linux/QtNetworkStatus.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11InputTrust.h"
#include "platform/linux/X11KeyMonitors.h"
#include "platform/linux/X11KeySynth.h"
#include "platform/linux/X11Workspace.h"

std::unique_ptr<Platform> makeLinuxPlatform()
{
    auto platform = std::make_unique<Platform>();
    platform->setSystemInfo(std::make_unique<LinuxSystemInfo>());
    platform->setSingleInstance(std::make_unique<LocalSingleInstance>());
    platform->setRelauncher(std::make_unique<ProcessRelauncher>());
    platform->setPowerEvents(std::make_unique<DBusPowerEvents>());
    platform->setSleepInhibitor(std::make_unique<DBusSleepInhibitor>());
    platform->setDialogs(std::make_unique<QtDialogs>());
    // When the helper is not found, the path is empty and every keychain call completes with a
    // failure that says so.
    platform->setKeychain(std::make_unique<KeychainHelperStore>(ProgramFiles::find(KeychainHelperStore::helperName)));
    platform->setNetworkStatus(std::make_unique<QtNetworkStatus>());
    // A WAV file named by QUILLMARSH_AUDIO_FILE stands in for the microphone in demos and end-to-end runs. The audio
    // stack is a module loaded on first use: most of the time the program waits, and needs none of it.
    const QString audioFile = qEnvironmentVariable("QUILLMARSH_AUDIO_FILE");
    auto audio = std::make_shared<AudioModule>(ProgramFiles::find(AudioModuleInterface::fileName), audioFile);
    // With no audio file, the input waits for a start before loading the module, and the device
    // list comes from the module. With a file, the input loads the module at once to check the
    // file, and FileAudioDevices, built on the file rather than the module, answers for the
    // devices.
    if (audioFile.isEmpty()) {
        platform->setAudioInput(std::make_unique<LazyAudioInput>(audio, false));
        platform->setAudioDevices(std::make_unique<LazyAudioDevices>(audio));
    } else {
        platform->setAudioInput(std::make_unique<LazyAudioInput>(audio, true));
        platform->setAudioDevices(std::make_unique<FileAudioDevices>(audioFile));
    }
    // The file writer uses the shared module in either case, and loads it only when a file is
    // opened.
    platform->setAudioFileWriter(std::make_unique<LazyAudioFileWriter>(audio));
    platform->setPasteboard(std::make_unique<QtPasteboard>());
    // These answer as unavailable by themselves when the session is not X11.
    platform->setWorkspace(std::make_unique<X11Workspace>());
    platform->setKeySynth(std::make_unique<X11KeySynth>());
    platform->setInputTrust(std::make_unique<X11InputTrust>());
    platform->setKeyMonitors(std::make_unique<X11KeyMonitors>());
    // Built with its default sysfs root.
    platform->setHid(std::make_unique<HidapiBackend>());
    return platform;
}
