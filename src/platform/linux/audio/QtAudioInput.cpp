#include "platform/linux/audio/QtAudioInput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>
#include <QtEndian>

#include "platform/Platform.h"
#include "platform/linux/audio/PcmSlicer.h"
#include "platform/linux/audio/QtAudioDevices.h"

namespace {

QAudioFormat captureFormat()
{
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

QString describe(QAudio::Error error)
{
    switch (error) {
    case QAudio::OpenError:
        return QStringLiteral("the audio device could not be opened");
    case QAudio::IOError:
        return QStringLiteral("reading from the audio device failed");
    case QAudio::UnderrunError:
        return QStringLiteral("the audio device ran out of data");
    case QAudio::FatalError:
        return QStringLiteral("the audio device is no longer usable");
    case QAudio::NoError:
        break;
    }
    return QStringLiteral("the audio device stopped");
}

} // namespace

QtAudioInput::QtAudioInput() = default;

QtAudioInput::~QtAudioInput()
{
    m_running = false;
    release();
}

bool QtAudioInput::isAvailable() const
{
    // Asking for the inputs brings up the whole audio stack and a sound-server connection, which an idle program
    // has no use for: an input is taken to be there until a start finds none.
    return !m_noInput;
}

QString QtAudioInput::unavailableReason() const
{
    return m_noInput ? QStringLiteral("No audio input device was found") : QString();
}

bool QtAudioInput::start(const QString& deviceName, int bufferSize, BufferHandler onBuffer, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    if (const QString refusal = startRefusal(bufferSize); !refusal.isEmpty()) {
        return fail(refusal);
    }
    const QAudioDevice device =
        QtAudioDevices::resolve(deviceName, Platform::current().audioDevices().selectedInputName());
    m_noInput = device.isNull();
    if (m_noInput) {
        return fail(QStringLiteral("No audio input device was found"));
    }
    const QAudioFormat format = captureFormat();
    if (!device.isFormatSupported(format)) {
        return fail(
            QStringLiteral("The audio input \"%1\" cannot record 16 kHz 16-bit mono audio").arg(device.description()));
    }

    auto* source = new QAudioSource(device, format);
    QIODevice* io = source->start();
    if (!io || source->error() != QAudio::NoError) {
        const QString why = describe(source->error());
        source->stop();
        delete source;
        return fail(QStringLiteral("The audio input \"%1\" could not start: %2").arg(device.description(), why));
    }
    m_source = source;
    m_device = io;
    m_slicer = std::make_unique<PcmSlicer>(bufferSize);
    m_onBuffer = std::move(onBuffer);
    m_running = true;
    ++m_run;
    QObject::connect(io, &QIODevice::readyRead, source, [this] { readAvailable(); });
    QObject::connect(source, &QAudioSource::stateChanged, source, [this](QAudio::State state) {
        if (state == QAudio::StoppedState) {
            sourceStopped();
        }
    });
    // PulseAudio does not end a stream whose device went away: it moves it to another input (the user would go on
    // dictating into a microphone they did not choose) or leaves it waiting. Qt reports neither, nor does it signal
    // the device list's change, so the list is looked at while the capture runs. This is the device's own watch,
    // not work of the application's, so a plain timer does it.
    m_deviceId = device.id();
    m_deviceWatch = new QTimer(source);
    QObject::connect(m_deviceWatch, &QTimer::timeout, source, [this] { checkDevicePresent(); });
    m_deviceWatch->start(deviceCheckMs);
    return true;
}

void QtAudioInput::stop()
{
    if (!m_running) {
        return;
    }
    m_running = false;
    m_onBuffer = nullptr;
    m_slicer.reset();
    release();
}

QByteArray QtAudioInput::drain()
{
    if (!m_running || !m_slicer) {
        return {};
    }
    if (m_device) {
        const QByteArray data = m_device->readAll();
        if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
            QByteArray swapped(data.size(), Qt::Uninitialized);
            qToLittleEndian<qint16>(data.constData(), data.size() / 2, swapped.data());
            m_slicer->append(swapped);
        } else {
            m_slicer->append(data);
        }
    }
    return m_slicer->takeRest();
}

void QtAudioInput::release()
{
    if (m_source) {
        QAudioSource* source = m_source;
        m_source = nullptr;
        m_device = nullptr;
        QObject::disconnect(source, nullptr, nullptr, nullptr);
        if (m_deviceWatch) {
            // It goes with the source; until then it must not reach this input, which may be gone by then.
            m_deviceWatch->stop();
            QObject::disconnect(m_deviceWatch, nullptr, nullptr, nullptr);
            m_deviceWatch = nullptr;
        }
        source->stop();
        // stop() may be called from inside the source's own readyRead: let it finish before it goes.
        source->deleteLater();
    }
}

float QtAudioInput::level() const
{
    return m_running && m_slicer ? m_slicer->level() : 0.0f;
}

float QtAudioInput::peakLevel() const
{
    return m_running && m_slicer ? m_slicer->peak() : 0.0f;
}

void QtAudioInput::readAvailable()
{
    if (!m_running || !m_device) {
        return;
    }
    const QByteArray data = m_device->readAll();
    if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
        QByteArray swapped(data.size(), Qt::Uninitialized);
        qToLittleEndian<qint16>(data.constData(), data.size() / 2, swapped.data());
        m_slicer->append(swapped);
    } else {
        m_slicer->append(data);
    }
    // The handler may stop this run, or stop it and start another: nothing of this run goes out after that.
    const quint64 run = m_run;
    QByteArray buffer;
    while (m_running && m_run == run && m_slicer->takeBuffer(&buffer)) {
        const BufferHandler handler = m_onBuffer;
        handler(buffer);
    }
}

void QtAudioInput::checkDevicePresent()
{
    if (!m_running) {
        return;
    }
    for (const QAudioDevice& input : QMediaDevices::audioInputs()) {
        if (input.id() == m_deviceId) {
            return;
        }
    }
    stop();
    reportError(QStringLiteral("The audio input stopped: the audio device was removed"));
}

void QtAudioInput::sourceStopped()
{
    if (!m_running || !m_source) {
        return;
    }
    const QString why = describe(m_source->error());
    stop();
    reportError(QStringLiteral("The audio input stopped: %1").arg(why));
}
