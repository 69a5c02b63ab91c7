/*
 * Gives FakeAudioFileWriter its in-memory files. open() checks the configured open failure and the
 * format, appends a Recording to the writer's list, and returns a FakeFile that shares that
 * Recording and the writer's Failures. Writes append to the shared Recording, so tests can read
 * what was written through recordings after the file object is gone.
 */
#include "FakeAudioFileWriter.h"

namespace {

class FakeFile : public AudioFileWriter::File
{
public:
    FakeFile(std::shared_ptr<FakeAudioFileWriter::Recording> recording,
             std::shared_ptr<const FakeAudioFileWriter::Failures> failures)
        : m_recording(std::move(recording)), m_failures(std::move(failures))
    {
    }
    // Dropping a file without close() still marks it closed, so tests can see it was released.
    ~FakeFile() override { m_recording->closed = true; }

    bool write(const QByteArray& samples, QString* error) override
    {
        QString why;
        // Closure is checked first, so a closed file reports closure even while a write error is
        // set.
        if (m_recording->closed) {
            why = QStringLiteral("The audio file is closed");
        } else if (!m_failures->writeError.isEmpty()) {
            why = m_failures->writeError;
        } else if (samples.size() % (2 * m_recording->channels) != 0) {
            why = QStringLiteral("Audio data is not whole frames");
        }
        if (!why.isEmpty()) {
            if (error) {
                *error = why;
            }
            return false;
        }
        m_recording->data.append(samples);
        ++m_recording->writes;
        return true;
    }
    bool close(QString*) override
    {
        m_recording->closed = true;
        return true;
    }
    bool isOpen() const override { return !m_recording->closed; }
    QString path() const override { return m_recording->path; }

private:
    std::shared_ptr<FakeAudioFileWriter::Recording> m_recording;
    std::shared_ptr<const FakeAudioFileWriter::Failures> m_failures;
};

} // namespace

std::unique_ptr<AudioFileWriter::File> FakeAudioFileWriter::open(const QString& path, Format format, int sampleRate,
                                                                 int channels, QString* error)
{
    // A rate or channel count of zero or less fails. A set open error takes precedence as the
    // message, and a failed open adds no Recording.
    if (!m_failures->openError.isEmpty() || sampleRate <= 0 || channels <= 0) {
        if (error) {
            *error =
                m_failures->openError.isEmpty() ? QStringLiteral("Unsupported audio format") : m_failures->openError;
        }
        return nullptr;
    }
    auto recording = std::make_shared<Recording>();
    recording->path = path;
    recording->format = format;
    recording->sampleRate = sampleRate;
    recording->channels = channels;
    recordings.append(recording);
    return std::make_unique<FakeFile>(recording, m_failures);
}
