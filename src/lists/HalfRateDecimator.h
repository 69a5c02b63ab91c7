#pragma once

#include <QByteArray>
#include <vector>

// Turns 16 kHz 16-bit mono audio into 8 kHz: a linear-phase low-pass (a Blackman-windowed sinc of 81 taps, flat to
// 3.4 kHz, at least 75 dB down from 4.4 kHz) ahead of keeping every second sample. Without it, whatever the
// microphone hears between 4 and 8 kHz (sibilants, fan and keyboard noise) folds back into the band the matcher
// listens to.
//
// It works on a stream: buffers of any length may follow one another, and however the audio is split the output is
// the same. Output n lies on input 2n, so the 8 kHz audio starts and ends where the 16 kHz audio does.
class HalfRateDecimator
{
public:
    static constexpr int halfLength = 40;
    static constexpr int inputRate = 16000;
    static constexpr double cutoffHz = 3800.0;

    HalfRateDecimator();

    // Little-endian 16-bit samples in, 8 kHz samples out as far as the input allows; a trailing odd byte is ignored.
    QByteArray process(const QByteArray& samples);
    // The last outputs, which wait for samples after the end (taken as silence). The decimator starts afresh after.
    QByteArray finish();
    // The whole conversion of one piece of audio.
    static QByteArray convert(const QByteArray& samples);

    static const std::vector<float>& taps();

private:
    QByteArray takeReady();
    void reset();

    // The input from halfLength samples before the next output's centre on; silence before the start.
    std::vector<float> m_window;
};
