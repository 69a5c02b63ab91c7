#pragma once

#include <QString>
#include <memory>

#include "platform/AudioDevices.h"
#include "platform/AudioFileWriter.h"
#include "platform/AudioInput.h"

// What the audio module (quillmarsh-audio.so: Qt Multimedia, PulseAudio, libsndfile) gives the program that loads
// it on first use. The module is built with the program and found only beside it (ProgramFiles).
struct AudioModuleFacilities
{
    std::unique_ptr<AudioInput> input;
    // Null when a WAV file stands in for the microphone: its one device needs nothing of the module.
    std::unique_ptr<AudioDevices> devices;
    std::unique_ptr<AudioFileWriter> fileWriter;
};

namespace AudioModuleInterface {
// Raised whenever AudioModuleFacilities or the entry's signature changes, so that a stale module is refused.
constexpr int version = 1;
inline const QString fileName = QStringLiteral("quillmarsh-audio.so");
constexpr const char* entryName = "quillmarshCreateAudioFacilities";
// Fills out for the microphone, or for the WAV file audioFile when it is not empty. False when the module speaks
// another version.
using Entry = bool (*)(int version, const QString& audioFile, AudioModuleFacilities& out);
} // namespace AudioModuleInterface
