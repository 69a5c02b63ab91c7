#pragma once

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QMediaDevices>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "../platform_linux/WavFiles.h"

// The private sound server that scripts/with-sound-server starts for these tests: a null sink whose monitor feeds
// the virtual source "Quillmarsh Test Microphone". What is played into the sink is what that source records.
namespace SoundServer {

inline const QString kMicrophone = QStringLiteral("Quillmarsh Test Microphone");
inline const QString kSink = QStringLiteral("quillmarsh_sink");
constexpr int kRate = 16000;

// How long any awaited condition may take. The audio runs in real time, and on a machine busy with other work the
// sound server, the stand-in and this program may each take many times their usual share: only a real hang should
// run into this.
constexpr int kWaitLimitMs = 60000;

// Runs the event loop until `done` holds or `milliseconds` have passed.
template <typename Predicate> bool spinUntil(Predicate done, int milliseconds = kWaitLimitMs)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

inline bool hasInput(const QString& description)
{
    for (const QAudioDevice& device : QMediaDevices::audioInputs()) {
        if (device.description() == description) {
            return true;
        }
    }
    return false;
}

// Under CI the sound server is part of the test set-up: its absence is a failure there, not a reason to skip.
inline bool requiredHere()
{
    return qgetenv("CI") == "true";
}

// One pactl command; its standard output, trimmed.
inline QString pactl(const QStringList& arguments, bool* ok = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    const bool finished = process.waitForFinished(kWaitLimitMs);
    if (ok) {
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A further source of the server for one test: a null sink of its own and a virtual source on its monitor, named
// `description`. Gone again when this goes.
class ExtraSource
{
public:
    ExtraSource(const QString& name, const QString& description) : m_description(description)
    {
        bool ok = false;
        const QString sinkModule = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                          QStringLiteral("sink_name=%1_sink").arg(name), QStringLiteral("rate=16000"),
                                          QStringLiteral("channels=1")},
                                         &ok);
        if (ok) {
            m_modules.append(sinkModule);
        }
        const QString sourceModule =
            pactl({QStringLiteral("load-module"), QStringLiteral("module-virtual-source"),
                   QStringLiteral("source_name=%1").arg(name), QStringLiteral("master=%1_sink.monitor").arg(name),
                   QStringLiteral("source_properties='device.description=\"%1\"'").arg(description)},
                  &ok);
        if (ok) {
            m_modules.prepend(sourceModule);
        }
    }
    ~ExtraSource() { remove(); }
    ExtraSource(const ExtraSource&) = delete;
    ExtraSource& operator=(const ExtraSource&) = delete;

    // True once the source is loaded and the capture side lists it.
    bool listed() const
    {
        return m_modules.size() == 2 && spinUntil([this] { return hasInput(m_description); });
    }
    // Unloads the source (and its sink) now.
    void remove()
    {
        for (const QString& module : m_modules) {
            pactl({QStringLiteral("unload-module"), module});
        }
        m_modules.clear();
    }

private:
    QString m_description;
    QStringList m_modules;
};

// The test signal: silence, a loud rising chirp (no stretch of it repeats, so a lost or doubled piece of audio
// cannot line up again), silence, a shorter chirp and silence again.
struct Signal
{
    std::vector<qint16> samples;
    // Sample ranges [begin, end) of the loud stretches.
    std::vector<std::pair<int, int>> loud;
};

inline Signal testSignal()
{
    Signal signal;
    auto silence = [&](double seconds) { signal.samples.resize(signal.samples.size() + size_t(seconds * kRate), 0); };
    auto chirp = [&](double seconds, double from, double to) {
        const int begin = static_cast<int>(signal.samples.size());
        const int count = static_cast<int>(seconds * kRate);
        double phase = 0.0;
        for (int i = 0; i < count; ++i) {
            const double frequency = from + (to - from) * i / count;
            phase += 2.0 * M_PI * frequency / kRate;
            // Never exactly zero, so the first sample of the stretch marks where it starts.
            const double value = 16000.0 * std::sin(phase + 0.5);
            signal.samples.push_back(static_cast<qint16>(std::lround(value == 0.0 ? 1.0 : value)));
        }
        signal.loud.emplace_back(begin, begin + count);
    };
    silence(0.3);
    chirp(1.2, 300.0, 3000.0);
    silence(1.2);
    chirp(0.6, 500.0, 1500.0);
    silence(0.6);
    return signal;
}

// Plays a WAV file into the test sink; finished() tells when it is over.
class Player
{
public:
    explicit Player(const std::vector<qint16>& samples, const QString& sink = kSink)
    {
        const QString file = QDir::temp().filePath(QStringLiteral("quillmarsh-test-signal.wav"));
        m_ok = writeFile(file, wavBytes(pcm16(samples)));
        m_process.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, file});
        m_ok = m_ok && m_process.waitForStarted(kWaitLimitMs);
    }
    bool started() const { return m_ok; }
    bool finished() const { return m_process.state() == QProcess::NotRunning; }
    bool succeeded() const { return finished() && m_process.exitCode() == 0; }

private:
    bool m_ok = false;
    QProcess m_process;
};

inline std::vector<qint16> samplesOf(const QByteArray& pcm)
{
    std::vector<qint16> samples(static_cast<size_t>(pcm.size() / 2));
    qFromLittleEndian<qint16>(pcm.constData(), static_cast<qsizetype>(samples.size()), samples.data());
    return samples;
}

} // namespace SoundServer

// Skips the test where no sound server runs (a developer's plain ctest), fails it under CI.
#define QM_REQUIRE_SOUND_SERVER()                                                                                      \
    do {                                                                                                               \
        if (!SoundServer::hasInput(SoundServer::kMicrophone)) {                                                        \
            if (SoundServer::requiredHere()) {                                                                         \
                FAIL() << "no sound server with the test microphone: run under scripts/with-sound-server";             \
            }                                                                                                          \
            GTEST_SKIP() << "no sound server; scripts/with-sound-server runs these tests";                             \
        }                                                                                                              \
    } while (false)
