/*
 * Keeps incoming bytes in m_pending, with m_offset marking how many have been handed out. append
 * adds bytes and measures the whole samples it completed; takeBuffer hands out fixed-size slices,
 * and takeRest hands out the whole-sample remainder. The consumed prefix is dropped only now and
 * then.
 */
#include "platform/linux/audio/PcmSlicer.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>

// Rounded down to an even size of at least 2: 5 gives 4, and 1 or 0 gives 2.
PcmSlicer::PcmSlicer(int bufferSize) : m_bufferSize(std::max(2, bufferSize - bufferSize % 2)) {}

void PcmSlicer::append(const char* data, qsizetype size)
{
    if (size <= 0) {
        return;
    }
    // A sample may straddle two appends: measure whole samples only, counted from the start of the stream.
    const qsizetype before = m_pending.size() - m_offset;
    // Example: 3 bytes waiting and 3 appended gives firstWhole 2 and lastWhole 6, so the
    // straddling sample and the next one are measured.
    const qsizetype firstWhole = before - before % 2;
    if (m_offset > 0 && m_offset >= m_pending.size() / 2) {
        // Drop what was taken, now and then, instead of moving the tail at every take.
        m_pending.remove(0, m_offset);
        m_offset = 0;
    }
    m_pending.append(data, size);
    const qsizetype after = m_pending.size() - m_offset;
    const qsizetype lastWhole = after - after % 2;
    // Levels change only when at least one whole sample was completed; a lone odd byte leaves them
    // as they were.
    if (lastWhole > firstWhole) {
        measure(m_pending.constData() + m_offset + firstWhole, lastWhole - firstWhole, &m_level, &m_peak);
    }
}

bool PcmSlicer::takeBuffer(QByteArray* out)
{
    if (m_pending.size() - m_offset < m_bufferSize) {
        return false;
    }
    *out = m_pending.mid(m_offset, m_bufferSize);
    m_offset += m_bufferSize;
    // Once everything is taken, the store empties, so it never grows across takes.
    if (m_offset == m_pending.size()) {
        m_pending.clear();
        m_offset = 0;
    }
    return true;
}

QByteArray PcmSlicer::takeRest()
{
    qsizetype waiting = m_pending.size() - m_offset;
    // An odd byte stays for the next append to complete.
    waiting -= waiting % 2;
    const QByteArray rest = m_pending.mid(m_offset, waiting);
    m_offset += waiting;
    if (m_offset == m_pending.size()) {
        m_pending.clear();
        m_offset = 0;
    }
    return rest;
}

void PcmSlicer::reset()
{
    m_pending.clear();
    m_offset = 0;
    m_level = 0.0f;
    m_peak = 0.0f;
}

void PcmSlicer::measure(const char* data, qsizetype size, float* level, float* peak)
{
    const qsizetype samples = size / 2;
    if (samples <= 0) {
        *level = 0.0f;
        *peak = 0.0f;
        return;
    }
    double sumOfSquares = 0.0;
    int largest = 0;
    for (qsizetype i = 0; i < samples; ++i) {
        const int sample = qFromLittleEndian<qint16>(data + 2 * i);
        sumOfSquares += static_cast<double>(sample) * sample;
        largest = std::max(largest, std::abs(sample));
    }
    // With 32768 as full scale, the sample -32768 measures exactly 1.
    constexpr double fullScale = 32768.0;
    *level = static_cast<float>(std::min(1.0, std::sqrt(sumOfSquares / static_cast<double>(samples)) / fullScale));
    *peak = static_cast<float>(std::min(1.0, largest / fullScale));
}
