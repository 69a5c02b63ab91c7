#pragma once

#include <QPointer>
#include <memory>

#include "platform/AudioInput.h"

class PcmSlicer;
class QAudioSource;
class QIODevice;
class QTimer;

// The microphone through Qt Multimedia: 16 kHz, 16-bit, mono, read on the main thread as it arrives and handed out
// in buffers of exactly bufferSize bytes. Nothing of the audio stack is touched before the first start.
class QtAudioInput : public AudioInput
{
public:
    QtAudioInput();
    ~QtAudioInput() override;

    bool isAvailable() const override;
    QString unavailableReason() const override;

    bool start(const QString& deviceName, int bufferSize, BufferHandler onBuffer, QString* error) override;
    void stop() override;
    QByteArray drain() override;
    bool isRunning() const override { return m_running; }
    float level() const override;
    float peakLevel() const override;

private:
    void readAvailable();
    void sourceStopped();
    // A run whose device is no longer listed has lost its microphone: it ends with a reason.
    void checkDevicePresent();
    void release();

    static constexpr int deviceCheckMs = 250;

    bool m_running = false;
    // The last start found no input device at all.
    bool m_noInput = false;
    quint64 m_run = 0;
    BufferHandler m_onBuffer;
    std::unique_ptr<PcmSlicer> m_slicer;
    QPointer<QAudioSource> m_source;
    QPointer<QIODevice> m_device;
    QPointer<QTimer> m_deviceWatch;
    QByteArray m_deviceId;
};
