// The one symbol of the audio module: the program looks it up after loading the module on first use.
#include <QtGlobal>

#include "platform/linux/AudioModuleInterface.h"
#include "platform/linux/audio/FileAudioInput.h"
#include "platform/linux/audio/QtAudioDevices.h"
#include "platform/linux/audio/QtAudioInput.h"
#include "platform/linux/audio/SndfileWriter.h"

extern "C" Q_DECL_EXPORT bool quillmarshCreateAudioFacilities(int version, const QString& audioFile,
                                                              AudioModuleFacilities& out)
{
    if (version != AudioModuleInterface::version) {
        return false;
    }
    if (audioFile.isEmpty()) {
        out.input = std::make_unique<QtAudioInput>();
        out.devices = std::make_unique<QtAudioDevices>();
    } else {
        out.input = std::make_unique<FileAudioInput>(audioFile);
    }
    out.fileWriter = std::make_unique<SndfileWriter>();
    return true;
}
