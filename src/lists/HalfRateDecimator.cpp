/*
 * Low-pass filters a stream of 16-bit little-endian samples and keeps every second output. process
 * appends each buffer to a float window. takeReady computes every output whose taps are all
 * present and drops the inputs that are used up. finish pads the window with silence to flush the
 * tail and then resets it. The taps are designed once and shared by every instance.
 */
#include "lists/HalfRateDecimator.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int tapCount = 2 * HalfRateDecimator::halfLength + 1;

std::vector<float> makeTaps()
{
    const double pi = std::numbers::pi;
    // The cutoff as a fraction of the Nyquist rate, 2 × 3800 / 16000 = 0.475; at k = 0 the sinc
    // takes its limit, band itself.
    const double band = 2.0 * HalfRateDecimator::cutoffHz / HalfRateDecimator::inputRate;
    std::vector<double> taps(tapCount);
    double sum = 0.0;
    for (int n = 0; n < tapCount; ++n) {
        const int k = n - HalfRateDecimator::halfLength;
        const double sinc = k == 0 ? band : std::sin(pi * band * k) / (pi * k);
        // The phase runs from 0 to 2π across the 81 taps, so the Blackman window is 0 at both ends
        // and 1 at the centre (n = 40: 0.42 + 0.5 + 0.08).
        const double phase = 2.0 * pi * n / (tapCount - 1);
        const double blackman = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase);
        taps[n] = sinc * blackman;
        sum += taps[n];
    }
    // Unity gain at 0 Hz: speech keeps its level.
    std::vector<float> normalised(tapCount);
    std::transform(taps.begin(), taps.end(), normalised.begin(),
                   [sum](double tap) { return static_cast<float>(tap / sum); });
    return normalised;
}

} // namespace

HalfRateDecimator::HalfRateDecimator()
{
    reset();
}

const std::vector<float>& HalfRateDecimator::taps()
{
    // A function-local static: designed on the first call, and C++ makes its initialisation happen
    // once even across threads.
    static const std::vector<float> designed = makeTaps();
    return designed;
}

void HalfRateDecimator::reset()
{
    // Forty zeros, so the first output, centred on input 0, sees silence before the start.
    m_window.assign(halfLength, 0.0f);
}

QByteArray HalfRateDecimator::process(const QByteArray& samples)
{
    // Integer division drops a trailing odd byte: 5 bytes give 2 samples.
    const qsizetype count = samples.size() / 2;
    const char* in = samples.constData();
    m_window.reserve(m_window.size() + count);
    for (qsizetype i = 0; i < count; ++i) {
        m_window.push_back(qFromLittleEndian<qint16>(in + 2 * i));
    }
    return takeReady();
}

QByteArray HalfRateDecimator::finish()
{
    // Silence after the end completes the outputs up to the last input sample, and none beyond it: one output for
    // every two inputs, rounded up.
    m_window.insert(m_window.end(), halfLength, 0.0f);
    // With 101 samples in one process call, 31 outputs come at once and 79 samples stay; 40 zeros
    // make 119, which give (119 − 81) / 2 + 1 = 20 more, 51 in all.
    QByteArray out = takeReady();
    reset();
    return out;
}

QByteArray HalfRateDecimator::takeReady()
{
    const std::vector<float>& h = taps();
    // An output needs 81 samples from its start, and outputs step by 2. A window of 40 + 100 = 140
    // gives (140 − 81) / 2 + 1 = 30 outputs.
    const size_t available = m_window.size() >= tapCount ? (m_window.size() - tapCount) / 2 + 1 : 0;
    QByteArray out(static_cast<qsizetype>(available) * 2, Qt::Uninitialized);
    for (size_t n = 0; n < available; ++n) {
        const float* x = m_window.data() + 2 * n;
        float sum = 0.0f;
        for (int k = 0; k < tapCount; ++k) {
            sum += h[k] * x[k];
        }
        // Rounded, then clamped, because a filtered sum can overshoot the 16-bit range.
        const float clamped = std::clamp(std::round(sum), -32768.0f, 32767.0f);
        qToLittleEndian<qint16>(static_cast<qint16>(clamped), out.data() + 2 * n);
    }
    // Dropping two inputs per output keeps the window starting halfLength samples before the next
    // output's centre.
    m_window.erase(m_window.begin(), m_window.begin() + static_cast<std::ptrdiff_t>(2 * available));
    return out;
}

QByteArray HalfRateDecimator::convert(const QByteArray& samples)
{
    HalfRateDecimator decimator;
    QByteArray out = decimator.process(samples);
    out += decimator.finish();
    return out;
}
