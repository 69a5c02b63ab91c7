/*
 * Declares one factory per platform facility, each building an object that answers unavailable
 * with the given reason and refuses or ignores every request. The facility classes are only
 * forward-declared, which is enough for these declarations; code that destroys or uses a returned
 * object must include that facility's own header.
 */
#pragma once

#include <QString>
#include <memory>

class Pasteboard;
class KeySynth;
class Workspace;
class KeyMonitors;
class InputTrust;
class AudioInput;
class AudioDevices;
class AudioFileWriter;
class HidBackend;
class Keychain;
class PowerEvents;
class SleepInhibitor;
class NetworkStatus;
class Relauncher;
class SystemInfoSource;
class Dialogs;
class SingleInstance;

// Stand-ins for facilities this session cannot serve: they answer "unavailable" and do nothing harmful.
namespace Unavailable {
std::unique_ptr<Pasteboard> pasteboard(const QString& why);
std::unique_ptr<KeySynth> keySynth(const QString& why);
std::unique_ptr<Workspace> workspace(const QString& why);
std::unique_ptr<KeyMonitors> keyMonitors(const QString& why);
std::unique_ptr<InputTrust> inputTrust(const QString& why);
std::unique_ptr<AudioInput> audioInput(const QString& why);
std::unique_ptr<AudioDevices> audioDevices(const QString& why);
std::unique_ptr<AudioFileWriter> audioFileWriter(const QString& why);
std::unique_ptr<HidBackend> hid(const QString& why);
std::unique_ptr<Keychain> keychain(const QString& why);
std::unique_ptr<PowerEvents> powerEvents(const QString& why);
std::unique_ptr<SleepInhibitor> sleepInhibitor(const QString& why);
std::unique_ptr<NetworkStatus> networkStatus(const QString& why);
std::unique_ptr<Relauncher> relauncher(const QString& why);
std::unique_ptr<SystemInfoSource> systemInfo(const QString& why);
std::unique_ptr<Dialogs> dialogs(const QString& why);
std::unique_ptr<SingleInstance> singleInstance(const QString& why);
} // namespace Unavailable
