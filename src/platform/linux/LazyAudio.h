#pragma once

#include <QString>
#include <memory>

#include "platform/AudioDevices.h"
#include "platform/AudioFileWriter.h"
#include "platform/AudioInput.h"
#include "platform/linux/AudioModuleInterface.h"

// The audio module, loaded on first use: an idle program holds none of the audio stack. Once loaded it stays
// loaded, since the facilities it made live in it.
class AudioModule
{
public:
    // modulePath empty: the module is missing, and every use fails saying so. audioFile: the WAV file that stands in
    // for the microphone, if any.
    AudioModule(QString modulePath, QString audioFile);

    // The module's facilities, loading it at the first call; null when it cannot be loaded (failure() says why).
    AudioModuleFacilities* facilities();
    bool isLoaded() const { return m_loaded; }
    bool hasFailed() const { return !m_failure.isEmpty(); }
    QString failure() const { return m_failure; }

private:
    QString m_modulePath;
    QString m_audioFile;
    bool m_loaded = false;
    QString m_failure;
    AudioModuleFacilities m_facilities;
};

// The capture, created by the module when a start needs it.
class LazyAudioInput : public AudioInput
{
public:
    // loadToCheck: whether isAvailable() may load the module. A microphone is taken to be there until a start finds
    // none, so asking does not bring up the audio stack; an audio file is checked at once.
    LazyAudioInput(std::shared_ptr<AudioModule> module, bool loadToCheck);
    ~LazyAudioInput() override;

    bool isAvailable() const override;
    QString unavailableReason() const override;
    bool start(const QString& deviceName, int bufferSize, BufferHandler onBuffer, QString* error) override;
    void stop() override;
    QByteArray drain() override;
    bool isRunning() const override;
    float level() const override;
    float peakLevel() const override;

private:
    // The module's input once loaded (null before, or when loading failed).
    AudioInput* loaded() const;
    AudioInput* load() const;

    std::shared_ptr<AudioModule> m_module;
    bool m_loadToCheck;
    mutable bool m_wired = false;
};

// The microphone list; asking for it loads the module.
class LazyAudioDevices : public AudioDevices
{
public:
    explicit LazyAudioDevices(std::shared_ptr<AudioModule> module);

    bool isAvailable() const override;
    QString unavailableReason() const override;
    QStringList inputDeviceNames() const override;
    QString defaultInputName() const override;
    bool selectInput(const QString& name) override;
    QString selectedInputName() const override;
    bool microphoneAuthorized() const override;
    QString inputOfMicrophone(const QString& hidPath, const QString& product) const override;

private:
    AudioDevices* load() const;

    std::shared_ptr<AudioModule> m_module;
};

// Audio files (debug recordings, voice shortcuts); opening one loads the module.
class LazyAudioFileWriter : public AudioFileWriter
{
public:
    explicit LazyAudioFileWriter(std::shared_ptr<AudioModule> module);

    bool isAvailable() const override;
    QString unavailableReason() const override;
    std::unique_ptr<File> open(const QString& path, Format format, int sampleRate, int channels,
                               QString* error) override;

private:
    std::shared_ptr<AudioModule> m_module;
};
