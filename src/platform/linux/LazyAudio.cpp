/*
 * AudioModule loads a shared library on the first facilities() call, asks its entry point for an
 * input, a device list and a file writer, and keeps either those facilities or the failure text,
 * so later calls neither retry nor reload. The three Lazy classes share one module through
 * shared_ptr and forward each call to their facility; while it is not loaded they answer with
 * null, empty, zero, false or the module's failure. LazyAudioInput separates loaded(), which only
 * looks, from load(), which may load the module: start always loads, the availability checks load
 * only under loadToCheck, and stop, drain and the levels only look. LazyAudioDevices loads on any
 * call, and the file writer only when opening a file.
 */
#include "platform/linux/LazyAudio.h"

#include <QFile>
#include <dlfcn.h>

AudioModule::AudioModule(QString modulePath, QString audioFile)
    : m_modulePath(std::move(modulePath)), m_audioFile(std::move(audioFile))
{
}

AudioModuleFacilities* AudioModule::facilities()
{
    if (m_loaded) {
        return &m_facilities;
    }
    // A failure is permanent: the library is not tried again, and every later call returns null at
    // once.
    if (hasFailed()) {
        return nullptr;
    }
    // Setting m_failure is what makes hasFailed() true from then on; with no path, the message
    // names the expected file name instead.
    const auto fail = [this](const QString& why) -> AudioModuleFacilities* {
        m_failure = QStringLiteral("The audio module %1 cannot be loaded: %2")
                        .arg(m_modulePath.isEmpty() ? AudioModuleInterface::fileName : m_modulePath, why);
        return nullptr;
    };
    if (m_modulePath.isEmpty()) {
        return fail(QStringLiteral("it is not installed with the program"));
    }
    // Never unloaded: the facilities' code lives in it.
    void* handle = dlopen(QFile::encodeName(m_modulePath).constData(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves every symbol at load time, so a module with an unresolved symbol fails
    // here with dlerror()'s text rather than later during a call.
    if (!handle) {
        return fail(QString::fromLocal8Bit(dlerror()));
    }
    const auto entry = reinterpret_cast<AudioModuleInterface::Entry>(dlsym(handle, AudioModuleInterface::entryName));
    if (!entry) {
        return fail(QStringLiteral("it has no entry point"));
    }
    AudioModuleFacilities made;
    // The entry receives the interface version and the audio file and fills made; a false answer,
    // or a null input or file writer, is reported as a module from another build. devices is not
    // checked here and may be null.
    if (!entry(AudioModuleInterface::version, m_audioFile, made) || !made.input || !made.fileWriter) {
        return fail(QStringLiteral("it belongs to another build of the program"));
    }
    // m_loaded is set only once the facilities are stored, so isLoaded() never hands callers an
    // empty set.
    m_facilities = std::move(made);
    m_loaded = true;
    return &m_facilities;
}

// ---------------------------------------------------------------------------------------------------------------

LazyAudioInput::LazyAudioInput(std::shared_ptr<AudioModule> module, bool loadToCheck)
    : m_module(std::move(module)), m_loadToCheck(loadToCheck)
{
}

LazyAudioInput::~LazyAudioInput()
{
    // The module's input may outlive this object (the other facilities share the module): it must not report here.
    if (AudioInput* input = loaded()) {
        // The handler set in load() captures this, so it is cleared before this object goes.
        input->stop();
        input->setErrorHandler(nullptr);
    }
}

AudioInput* LazyAudioInput::loaded() const
{
    // Only looks: while the module is not loaded this returns null without trying to load it.
    return m_module->isLoaded() ? m_module->facilities()->input.get() : nullptr;
}

AudioInput* LazyAudioInput::load() const
{
    AudioModuleFacilities* facilities = m_module->facilities();
    if (!facilities) {
        return nullptr;
    }
    // m_wired sets the handler once per LazyAudioInput, at the first load made through it.
    if (!m_wired) {
        // A capture that ends by itself reports through this object's handler, which the callers set.
        facilities->input->setErrorHandler([this](const QString& error) { reportError(error); });
        m_wired = true;
    }
    return facilities->input.get();
}

bool LazyAudioInput::isAvailable() const
{
    // A failed module is answered from its recorded failure without any further attempt.
    if (m_module->hasFailed()) {
        return false;
    }
    AudioInput* input = m_loadToCheck ? load() : loaded();
    // With no input and no failure, the module simply has not been loaded yet (loadToCheck false),
    // so the microphone is taken to be there; if load() had just failed, hasFailed() would now
    // give false.
    return input ? input->isAvailable() : !m_module->hasFailed();
}

QString LazyAudioInput::unavailableReason() const
{
    if (m_module->hasFailed()) {
        return m_module->failure();
    }
    AudioInput* input = m_loadToCheck ? load() : loaded();
    // Not loaded and not failed, failure() is empty, so no reason is given.
    return input ? input->unavailableReason() : m_module->failure();
}

bool LazyAudioInput::start(const QString& deviceName, int bufferSize, BufferHandler onBuffer, QString* error)
{
    // start always loads, so with a microphone this is where the audio stack first comes up.
    AudioInput* input = load();
    if (!input) {
        if (error) {
            *error = m_module->failure();
        }
        return false;
    }
    return input->start(deviceName, bufferSize, std::move(onBuffer), error);
}

void LazyAudioInput::stop()
{
    // Before the module is loaded nothing can have started, so there is nothing to stop.
    if (AudioInput* input = loaded()) {
        input->stop();
    }
}

QByteArray LazyAudioInput::drain()
{
    AudioInput* input = loaded();
    // Not loaded: empty audio here, and level() and peakLevel() below read 0.
    return input ? input->drain() : QByteArray();
}

bool LazyAudioInput::isRunning() const
{
    const AudioInput* input = loaded();
    return input && input->isRunning();
}

float LazyAudioInput::level() const
{
    const AudioInput* input = loaded();
    return input ? input->level() : 0.0f;
}

float LazyAudioInput::peakLevel() const
{
    const AudioInput* input = loaded();
    return input ? input->peakLevel() : 0.0f;
}

// ---------------------------------------------------------------------------------------------------------------

LazyAudioDevices::LazyAudioDevices(std::shared_ptr<AudioModule> module) : m_module(std::move(module)) {}

AudioDevices* LazyAudioDevices::load() const
{
    AudioModuleFacilities* facilities = m_module->facilities();
    return facilities ? facilities->devices.get() : nullptr;
}

bool LazyAudioDevices::isAvailable() const
{
    const AudioDevices* devices = load();
    // Every question to the device list loads the module; a module that gave no device list
    // answers as unavailable.
    return devices && devices->isAvailable();
}

QString LazyAudioDevices::unavailableReason() const
{
    const AudioDevices* devices = load();
    return devices ? devices->unavailableReason() : m_module->failure();
}

QStringList LazyAudioDevices::inputDeviceNames() const
{
    const AudioDevices* devices = load();
    return devices ? devices->inputDeviceNames() : QStringList();
}

QString LazyAudioDevices::defaultInputName() const
{
    const AudioDevices* devices = load();
    return devices ? devices->defaultInputName() : QString();
}

bool LazyAudioDevices::selectInput(const QString& name)
{
    AudioDevices* devices = load();
    return devices && devices->selectInput(name);
}

QString LazyAudioDevices::selectedInputName() const
{
    const AudioDevices* devices = load();
    return devices ? devices->selectedInputName() : QString();
}

bool LazyAudioDevices::microphoneAuthorized() const
{
    const AudioDevices* devices = load();
    return devices && devices->microphoneAuthorized();
}

QString LazyAudioDevices::inputOfMicrophone(const QString& hidPath, const QString& product) const
{
    const AudioDevices* devices = load();
    // When the module is not loaded or has no device list, no input is named for the microphone.
    return devices ? devices->inputOfMicrophone(hidPath, product) : QString();
}

// ---------------------------------------------------------------------------------------------------------------

LazyAudioFileWriter::LazyAudioFileWriter(std::shared_ptr<AudioModule> module) : m_module(std::move(module)) {}

bool LazyAudioFileWriter::isAvailable() const
{
    // Only a recorded failure counts: a module not yet loaded is taken as available, and open() is
    // what loads it.
    return !m_module->hasFailed();
}

QString LazyAudioFileWriter::unavailableReason() const
{
    return m_module->failure();
}

std::unique_ptr<AudioFileWriter::File> LazyAudioFileWriter::open(const QString& path, Format format, int sampleRate,
                                                                 int channels, QString* error)
{
    AudioModuleFacilities* facilities = m_module->facilities();
    if (!facilities) {
        if (error) {
            *error = m_module->failure();
        }
        return nullptr;
    }
    // fileWriter is not null here, since facilities() refuses a module that gives none.
    return facilities->fileWriter->open(path, format, sampleRate, channels, error);
}
