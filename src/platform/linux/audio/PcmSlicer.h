#pragma once

#include <QByteArray>

// Cuts a stream of 16-bit little-endian mono samples into buffers of exactly bufferSize bytes and measures the
// loudness of what came in last. Shared by the capture implementations, whose sources deliver whatever amount of
// audio they happen to have.
class PcmSlicer
{
public:
    explicit PcmSlicer(int bufferSize);

    void append(const char* data, qsizetype size);
    void append(const QByteArray& data) { append(data.constData(), data.size()); }
    // Takes the next complete buffer into out; false while less than one buffer is waiting.
    bool takeBuffer(QByteArray* out);
    // Takes every waiting byte (whole samples only; an odd byte stays).
    QByteArray takeRest();
    // Forgets waiting audio and the levels.
    void reset();

    int bufferSize() const { return m_bufferSize; }
    qsizetype pending() const { return m_pending.size() - m_offset; }
    // Root mean square and peak of the samples of the last append, linear, 0 to 1.
    float level() const { return m_level; }
    float peak() const { return m_peak; }

    static void measure(const char* data, qsizetype size, float* level, float* peak);

private:
    int m_bufferSize;
    QByteArray m_pending;
    qsizetype m_offset = 0;
    float m_level = 0.0f;
    float m_peak = 0.0f;
};
