#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "platform/Facility.h"

// 16 kHz, 16-bit, mono capture delivered on the main thread in buffers of exactly bufferSize bytes.
class AudioInput : public Facility
{
public:
    struct Format
    {
        int sampleRate = 16000;
        int channels = 1;
        int bitsPerSample = 16;
    };
    using BufferHandler = std::function<void(const QByteArray& buffer)>;
    using ErrorHandler = std::function<void(const QString& error)>;

    static constexpr int bytesPerSecond = 32000;
    static constexpr int defaultBufferSize = 16000;
    // Whole samples between 10 ms and 10 s: anything else would flood the socket with tiny frames or hold audio
    // back for too long.
    static constexpr int minBufferSize = 320;
    static constexpr int maxBufferSize = 320000;
    static bool isUsableBufferSize(long long bytes)
    {
        return bytes >= minBufferSize && bytes <= maxBufferSize && bytes % 2 == 0;
    }

    // Starts capturing from the input named deviceName; an empty or unknown name means the input chosen through
    // AudioDevices, else the system's default. Buffers are little-endian samples. The handler may call stop() (and
    // start() again): no buffer of the stopped run arrives afterwards. False with a reason when the input cannot
    // start (no device, refused format, unusable bufferSize...).
    virtual bool start(const QString& deviceName, int bufferSize, BufferHandler onBuffer, QString* error) = 0;
    // Drops audio not yet handed out. Harmless when not running.
    virtual void stop() = 0;
    // Takes the audio captured so far that has not been handed out yet (usually less than one buffer), without
    // stopping: a recording that must end before its next buffer is due keeps its last words. Empty when nothing
    // waits or nothing runs.
    virtual QByteArray drain() { return {}; }
    virtual bool isRunning() const = 0;
    // Average and peak amplitude of the most recent audio, linear from 0 (silence) to 1 (full scale); 0 when not
    // running.
    virtual float level() const = 0;
    virtual float peakLevel() const = 0;

    // Called on the main thread when a running capture ends by itself (the device went away); the input has stopped
    // by then, so no further buffer arrives.
    void setErrorHandler(ErrorHandler onError) { m_onError = std::move(onError); }

protected:
    // Why start() must refuse before touching any device: a run already going or an unusable buffer size. Empty
    // when it may go on.
    QString startRefusal(int bufferSize) const
    {
        if (isRunning()) {
            return QStringLiteral("The audio input is already running");
        }
        if (!isUsableBufferSize(bufferSize)) {
            return QStringLiteral("Unusable audio buffer size %1").arg(bufferSize);
        }
        return QString();
    }

    void reportError(const QString& error) const
    {
        if (m_onError) {
            m_onError(error);
        }
    }

private:
    ErrorHandler m_onError;
};
