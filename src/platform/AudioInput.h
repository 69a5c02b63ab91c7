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

    // False with a reason when the input cannot start (no device, refused format...).
    virtual bool start(const QString& deviceName, int bufferSize, BufferHandler onBuffer, QString* error) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Average and peak power of the most recent audio, in decibels (<= 0).
    virtual float level() const = 0;
    virtual float peakLevel() const = 0;
};
