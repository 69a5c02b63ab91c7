/*
 * Creates audio files for writing through libsndfile on a file descriptor this code opens itself.
 * open checks the format, creates the file for the user only without following a final symbolic
 * link, and hands the descriptor to libsndfile. The returned SndfileFile turns little-endian
 * 16-bit bytes into samples and writes them as whole frames, with the header kept current after
 * each write. close finishes the header and then closes the descriptor, and the destructor calls
 * it when the caller did not.
 */
#include "platform/linux/audio/SndfileWriter.h"

#include <QFile>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Stores the reason only when the caller asked for one, and always returns false so that callers
// can write "return failWith(...)".
bool failWith(QString* error, const QString& why)
{
    if (error) {
        *error = why;
    }
    return false;
}

// Owns both the SNDFILE handle and the descriptor under it; a null m_file marks the file as
// closed.
class SndfileFile : public AudioFileWriter::File
{
public:
    SndfileFile(QString path, SNDFILE* file, int fd, int channels)
        : m_path(std::move(path)), m_file(file), m_fd(fd), m_channels(channels)
    {
    }
    // The destructor drops any close error, so callers who need the error must call close
    // themselves.
    ~SndfileFile() override { close(nullptr); }

    bool write(const QByteArray& samples, QString* error) override
    {
        if (!m_file) {
            return failWith(error, QStringLiteral("The audio file \"%1\" is closed").arg(m_path));
        }
        // One frame holds one 16-bit sample per channel: stereo is 4 bytes a frame, so 8 bytes are
        // 2 frames and 10 bytes are refused.
        const qsizetype frameBytes = 2 * static_cast<qsizetype>(m_channels);
        if (samples.size() % frameBytes != 0) {
            return failWith(error, QStringLiteral("Audio data for \"%1\" is not whole frames").arg(m_path));
        }
        const qsizetype frames = samples.size() / frameBytes;
        if (frames == 0) {
            return true;
        }
        // The sample buffer is kept between writes and only resized: 8 bytes become 4 samples.
        m_samples.resize(static_cast<size_t>(samples.size() / 2));
        // The incoming bytes are read as little-endian whatever the host order, so the samples are
        // right on any machine.
        qFromLittleEndian<qint16>(samples.constData(), static_cast<qsizetype>(m_samples.size()), m_samples.data());
        const sf_count_t written = sf_writef_short(m_file, m_samples.data(), frames);
        // A short write counts as a failure, with libsndfile's message for this handle.
        if (written != frames) {
            return failWith(error, QStringLiteral("Writing the audio file \"%1\" failed: %2")
                                       .arg(m_path, QString::fromUtf8(sf_strerror(m_file))));
        }
        return true;
    }

    bool close(QString* error) override
    {
        if (!m_file) {
            return true;
        }
        // Both steps run even when the first fails, and only the first error is reported.
        bool ok = true;
        QString why;
        // sf_close writes the final header; the descriptor is ours and closed after it.
        if (sf_close(m_file) != 0) {
            ok = false;
            why = QString::fromUtf8(sf_strerror(nullptr));
        }
        // Cleared before the descriptor is checked, so a second close, or the destructor after a
        // failed one, returns true and touches nothing.
        m_file = nullptr;
        if (::close(m_fd) != 0 && ok) {
            ok = false;
            why = QString::fromLocal8Bit(std::strerror(errno));
        }
        m_fd = -1;
        if (!ok) {
            return failWith(error, QStringLiteral("Closing the audio file \"%1\" failed: %2").arg(m_path, why));
        }
        return true;
    }

    bool isOpen() const override { return m_file != nullptr; }
    QString path() const override { return m_path; }

private:
    QString m_path;
    SNDFILE* m_file;
    int m_fd;
    int m_channels;
    std::vector<qint16> m_samples;
};

} // namespace

std::unique_ptr<AudioFileWriter::File> SndfileWriter::open(const QString& path, Format format, int sampleRate,
                                                           int channels, QString* error)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    // Any format other than CafPcm16 becomes µ-law WAV.
    info.format = format == Format::CafPcm16 ? (SF_FORMAT_CAF | SF_FORMAT_PCM_16) : (SF_FORMAT_WAV | SF_FORMAT_ULAW);
    // Checked before anything is created, so a refused format leaves no file behind.
    if (sampleRate <= 0 || channels <= 0 || !sf_format_check(&info)) {
        failWith(error, QStringLiteral("Unsupported audio format for \"%1\"").arg(path));
        return nullptr;
    }
    // Recordings are the user's voice: readable by the user only, and never written through a planted link.
    const QByteArray nativePath = QFile::encodeName(path);
    // O_TRUNC empties an existing file, and O_NOFOLLOW makes the open fail when the last part of
    // the path is a symbolic link.
    const int fd = ::open(nativePath.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        failWith(error, QStringLiteral("Cannot create the audio file \"%1\": %2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return nullptr;
    }
    // The mode given to open only applies to a newly created file; an existing file that was just
    // truncated would otherwise keep its old permissions.
    if (::fchmod(fd, 0600) != 0) {
        failWith(error, QStringLiteral("Cannot protect the audio file \"%1\": %2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        ::close(fd);
        return nullptr;
    }
    // SF_FALSE leaves the descriptor open when libsndfile closes the handle, which is why close
    // shuts it afterwards. If this fails, the file just created or emptied is removed.
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        failWith(error, QStringLiteral("Cannot create the audio file \"%1\": %2")
                            .arg(path, QString::fromUtf8(sf_strerror(nullptr))));
        ::close(fd);
        ::unlink(nativePath.constData());
        return nullptr;
    }
    // Keep the header current after every write, so that a recording cut short by a crash still plays.
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    return std::make_unique<SndfileFile>(path, file, fd, channels);
}
