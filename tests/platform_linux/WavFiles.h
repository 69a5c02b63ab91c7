/*
 * Builds test inputs byte by byte: WAV images with a 16-byte fmt chunk and caller-chosen format
 * fields, little-endian PCM16 byte arrays, a ramp of distinct samples, and a plain file writer.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <vector>

// Writes small WAV files by hand, so that tests can also make the broken ones.
struct WavSpec
{
    quint16 formatTag = 1; // PCM
    quint16 channels = 1;
    quint32 sampleRate = 16000;
    quint16 bitsPerSample = 16;
};

inline QByteArray wavBytes(const QByteArray& data, const WavSpec& format = {})
{
    auto u16 = [](quint16 v) {
        QByteArray b(2, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    auto u32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    // Bytes per frame: mono 16-bit gives 2, so the byte rate written below is 16000 × 2 = 32000.
    const quint16 blockAlign = static_cast<quint16>(format.channels * format.bitsPerSample / 8);
    QByteArray wav;
    // The RIFF size counts everything after its own field: 4 bytes of "WAVE", 24 of fmt chunk and
    // 8 of data header, hence 36 plus the data.
    wav += "RIFF" + u32(static_cast<quint32>(36 + data.size())) + "WAVE";
    wav += "fmt " + u32(16) + u16(format.formatTag) + u16(format.channels) + u32(format.sampleRate) +
           u32(format.sampleRate * blockAlign) + u16(blockAlign) + u16(format.bitsPerSample);
    wav += "data" + u32(static_cast<quint32>(data.size())) + data;
    return wav;
}

inline QByteArray pcm16(const std::vector<qint16>& samples)
{
    QByteArray bytes(static_cast<qsizetype>(samples.size()) * 2, '\0');
    qToLittleEndian<qint16>(samples.data(), static_cast<qsizetype>(samples.size()), bytes.data());
    return bytes;
}

// Samples that differ from one to the next, so that a lost, repeated or reordered byte shows.
inline std::vector<qint16> rampSamples(int count)
{
    std::vector<qint16> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Starts at -32768 and steps by 7 modulo 65536, so neighbouring samples differ except
        // where the ramp wraps.
        samples[static_cast<size_t>(i)] = static_cast<qint16>((i * 7) % 65536 - 32768);
    }
    return samples;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // True only when every byte was written; Truncate replaces any earlier contents of the path.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
