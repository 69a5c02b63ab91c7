/*
 * Plays a WAV file as if it were live microphone input. start opens and checks the file with
 * libsndfile, then a scheduler timer calls tick every tickSeconds. Each tick's catchUp turns the
 * scheduler time elapsed since start into a count of samples due, reads that many (silence once
 * the file ends) into a PcmSlicer, and tick passes every complete buffer to the handler. drain
 * reads up to the present and returns the partial remainder, and stop cancels the timer, drops the
 * slicer and closes the file.
 */
#include "platform/linux/audio/FileAudioInput.h"

#include <QFileInfo>
#include <QObject>
#include <QtEndian>
#include <cmath>
#include <sndfile.h>

#include "platform/Platform.h"
#include "platform/linux/audio/PcmSlicer.h"

namespace {

// The only rate start accepts, and the rate catchUp turns time into samples with: 0.02 s elapsed
// gives 320 samples, and maxCatchUpSamples is 32000 samples, that is 2 s.
constexpr int sampleRate = 16000;
// A clock jump (or a main thread that stalled) must not dump minutes of audio at once: beyond this much catch-up the
// playback restarts its clock from now.
constexpr qint64 maxCatchUpSamples = 2 * sampleRate;

// Accepts the three WAV container kinds libsndfile reports: plain, extensible and RF64. The sample
// encoding is checked separately in start.
bool isWav(int format)
{
    const int major = format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
}

} // namespace

FileAudioInput::FileAudioInput(QString path) : m_path(std::move(path)), m_timerContext(std::make_unique<QObject>()) {}

FileAudioInput::~FileAudioInput()
{
    // The scheduler may already be gone (it belongs to the same platform); the timer dies with its context.
    m_running = false;
    closeFile();
}

bool FileAudioInput::isAvailable() const
{
    const QFileInfo file(m_path);
    return file.isFile() && file.isReadable();
}

QString FileAudioInput::unavailableReason() const
{
    return isAvailable() ? QString() : QStringLiteral("The audio file \"%1\" cannot be read").arg(m_path);
}

// deviceName is ignored: the file stands in for whichever device is asked for.
bool FileAudioInput::start(const QString&, int bufferSize, BufferHandler onBuffer, QString* error)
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
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(m_path).constData(), SFM_READ, &info);
    if (!file) {
        return fail(QStringLiteral("Cannot read the audio file \"%1\": %2")
                        .arg(m_path, QString::fromUtf8(sf_strerror(nullptr))));
    }
    // Anything else is refused because catchUp counts time at sampleRate and readSamples writes
    // exactly 2 bytes per mono sample.
    if (!isWav(info.format) || (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16 || info.samplerate != sampleRate ||
        info.channels != 1) {
        sf_close(file);
        return fail(QStringLiteral("The audio file \"%1\" is not a 16 kHz mono 16-bit PCM WAV file").arg(m_path));
    }
    m_file = file;
    m_endOfFile = false;
    m_slicer = std::make_unique<PcmSlicer>(bufferSize);
    m_onBuffer = std::move(onBuffer);
    m_running = true;
    // A new run number lets a tick whose handler stopped and restarted this input see that its run
    // is over.
    ++m_run;
    m_scheduler = &Platform::current().scheduler();
    // The clock origin of this run; with m_samplesPlayed at 0, the first tick reads only the time
    // elapsed since now.
    m_startTime = m_scheduler->now();
    m_samplesPlayed = 0;
    m_timer = m_scheduler->every(
        tickSeconds, [this] { tick(); }, m_timerContext.get());
    return true;
}

void FileAudioInput::stop()
{
    if (!m_running) {
        return;
    }
    m_running = false;
    m_scheduler->cancel(m_timer);
    m_timer = 0;
    m_onBuffer = nullptr;
    m_slicer.reset();
    closeFile();
}

void FileAudioInput::closeFile()
{
    if (m_file) {
        sf_close(m_file);
        m_file = nullptr;
    }
}

float FileAudioInput::level() const
{
    return m_running && m_slicer ? m_slicer->level() : 0.0f;
}

float FileAudioInput::peakLevel() const
{
    return m_running && m_slicer ? m_slicer->peak() : 0.0f;
}

void FileAudioInput::tick()
{
    if (!m_running) {
        return;
    }
    catchUp();
    // The handler may stop this run, or stop it and start another: nothing of this run goes out after that.
    const quint64 run = m_run;
    QByteArray buffer;
    while (m_running && m_run == run && m_slicer->takeBuffer(&buffer)) {
        const BufferHandler handler = m_onBuffer;
        handler(buffer);
    }
}

void FileAudioInput::catchUp()
{
    const double now = m_scheduler->now();
    // Example: started at 10.0 and now 10.05 gives due = llround(0.05 × 16000) = 800 samples in
    // total so far.
    qint64 due = std::llround((now - m_startTime) * sampleRate);
    if (due < m_samplesPlayed) {
        // The clock went back: carry on from here.
        m_startTime = now - static_cast<double>(m_samplesPlayed) / sampleRate;
        return;
    }
    // Example: 0 played and a 10 s jump makes due 160000; it is cut to 32000 and the start time
    // moved so that the next tick counts from now.
    if (due - m_samplesPlayed > maxCatchUpSamples) {
        m_startTime = now - static_cast<double>(m_samplesPlayed + maxCatchUpSamples) / sampleRate;
        due = m_samplesPlayed + maxCatchUpSamples;
    }
    readSamples(due - m_samplesPlayed);
    m_samplesPlayed = due;
}

QByteArray FileAudioInput::drain()
{
    if (!m_running || !m_slicer) {
        return {};
    }
    catchUp();
    // takeRest also returns less than one buffer, so a stop after drain loses no whole samples.
    return m_slicer->takeRest();
}

void FileAudioInput::readSamples(qint64 count)
{
    if (count <= 0) {
        return;
    }
    // Zeroed first, so the samples a short read leaves unfilled are silence.
    m_samples.assign(static_cast<size_t>(count), 0);
    if (!m_endOfFile && m_file) {
        // sf_read_short gives samples in host byte order; they are converted below to the
        // little-endian order the slicer reads.
        const sf_count_t got = sf_read_short(m_file, m_samples.data(), count);
        if (got < count) {
            // The rest stays silence.
            m_endOfFile = true;
            // With the file closed and m_endOfFile set, every later read yields only zeros.
            closeFile();
        }
    }
    m_bytes.resize(static_cast<qsizetype>(count) * 2);
    qToLittleEndian<qint16>(m_samples.data(), count, m_bytes.data());
    m_slicer->append(m_bytes);
}
