/*
 * Checks the Linux audio writer from end to end. Each test opens a file through SndfileWriter and
 * feeds it raw little-endian 16-bit PCM built with the WavFiles.h helpers. It then finishes the
 * file, either with close() or by destroying the handle, and reads it back through libsndfile to
 * compare header fields, samples and permission bits. Every file lives in the fixture's own
 * QTemporaryDir, so nothing outlives a test.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include "WavFiles.h"
#include "platform/linux/audio/SndfileWriter.h"

namespace {

// What libsndfile reports for a file; all fields stay zero or empty when the file cannot be
// opened, so a failed read shows up as an ordinary mismatch.
struct ReadBack
{
    int format = 0;
    int sampleRate = 0;
    int channels = 0;
    std::vector<qint16> samples;
};

// Decodes every frame to interleaved 16-bit shorts; sf_readf_short converts from the stored
// encoding, so µ-law files compare against the same kind of vector as PCM ones.
ReadBack readBack(const QString& path)
{
    ReadBack result;
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        return result;
    }
    result.format = info.format;
    result.sampleRate = info.samplerate;
    result.channels = info.channels;
    // sf_readf_short counts frames, not samples, so the buffer needs frames times channels: 24000
    // mono frames give 24000 shorts.
    result.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_short(file, result.samples.data(), info.frames);
    sf_close(file);
    return result;
}

// Returns only the nine permission bits, or 0 when stat fails, so a missing file can never pass a
// 0600 check.
unsigned modeOf(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 0777u) : 0u;
}

class SndfileWriterTest : public ::testing::Test
{
protected:
    // Stops the test at once if the temporary directory could not be made, since every path below
    // is built from it.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QTemporaryDir dir;
    SndfileWriter writer;
};

TEST_F(SndfileWriterTest, WritesCafRecordingsThatReadBackExactly)
{
    const QString path = dir.filePath(QStringLiteral("xqmdebug_1.caf"));
    QString error;
    auto file = writer.open(path, AudioFileWriter::Format::CafPcm16, 16000, 1, &error);
    ASSERT_TRUE(file) << error.toStdString();
    // 24000 samples make 48000 bytes, cut into three 16000-byte pieces at offsets 0, 16000 and
    // 32000; each piece holds 8000 whole samples, so no write ends inside a frame.
    const std::vector<qint16> samples = rampSamples(24000);
    const QByteArray bytes = pcm16(samples);
    // In three pieces, as a recording receives its buffers.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(file->write(bytes.mid(i * 16000, 16000), &error)) << error.toStdString();
    }
    EXPECT_TRUE(file->isOpen());
    ASSERT_TRUE(file->close(&error)) << error.toStdString();
    EXPECT_FALSE(file->isOpen());

    const ReadBack back = readBack(path);
    EXPECT_EQ(back.format, SF_FORMAT_CAF | SF_FORMAT_PCM_16);
    EXPECT_EQ(back.sampleRate, 16000);
    EXPECT_EQ(back.channels, 1);
    EXPECT_EQ(back.samples, samples);
    // The writer must give the file owner-only permissions whatever the process umask would allow.
    EXPECT_EQ(modeOf(path), 0600u);
}

TEST_F(SndfileWriterTest, WritesMuLawWavCloseToTheInput)
{
    const QString path = dir.filePath(QStringLiteral("scAudio.wav"));
    QString error;
    auto file = writer.open(path, AudioFileWriter::Format::WavMuLaw, 8000, 1, &error);
    ASSERT_TRUE(file) << error.toStdString();
    // 800 samples of a sine with amplitude 12000; one period is 20π, about 63 samples, so the
    // range is swept many times.
    std::vector<qint16> samples(800);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<qint16>(12000 * std::sin(static_cast<double>(i) / 10.0));
    }
    ASSERT_TRUE(file->write(pcm16(samples), &error));
    // Nothing calls close() here, so the header read back below comes from what the handle's
    // destructor wrote.
    file.reset(); // destroying the file finishes it

    const ReadBack back = readBack(path);
    EXPECT_EQ(back.format, SF_FORMAT_WAV | SF_FORMAT_ULAW);
    EXPECT_EQ(back.sampleRate, 8000);
    // Checked as a fatal assertion so the loop below never indexes past the samples read back; the
    // tolerance of 400 is about 3.3% of 12000.
    ASSERT_EQ(back.samples.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        // µ-law keeps about 3% of the amplitude.
        EXPECT_NEAR(back.samples[i], samples[i], 400) << i;
    }
}

TEST_F(SndfileWriterTest, AFileThatCannotBeCreatedReportsWhy)
{
    // The parent folders do not exist, so creation must fail, and the message must name the full
    // path.
    const QString missingFolder = dir.filePath(QStringLiteral("no/such/folder/a.caf"));
    QString error;
    EXPECT_FALSE(writer.open(missingFolder, AudioFileWriter::Format::CafPcm16, 16000, 1, &error));
    EXPECT_TRUE(error.contains(missingFolder));

    // A link planted where the recording goes is not followed.
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    // The link points at a file with known contents; after the refused open, those four bytes must
    // be unchanged.
    ASSERT_TRUE(writeFile(target, "keep"));
    const QString link = dir.filePath(QStringLiteral("link.caf"));
    ASSERT_TRUE(QFile::link(target, link));
    error.clear();
    EXPECT_FALSE(writer.open(link, AudioFileWriter::Format::CafPcm16, 16000, 1, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep"));

    error.clear();
    // A sample rate of 0 is refused at open time, with a message.
    EXPECT_FALSE(writer.open(dir.filePath(QStringLiteral("b.caf")), AudioFileWriter::Format::CafPcm16, 0, 1, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(SndfileWriterTest, ReplacesAnExistingFileAndMakesItPrivate)
{
    const QString path = dir.filePath(QStringLiteral("old.caf"));
    // An older 5000-byte file with mode 0644 sits at the path; the checks below show it was
    // replaced, not appended to, and narrowed to 0600.
    ASSERT_TRUE(writeFile(path, QByteArray(5000, 'x')));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QString error;
    auto file = writer.open(path, AudioFileWriter::Format::CafPcm16, 16000, 1, &error);
    ASSERT_TRUE(file) << error.toStdString();
    ASSERT_TRUE(file->write(pcm16({1, 2, 3}), &error));
    ASSERT_TRUE(file->close(&error));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(readBack(path).samples, (std::vector<qint16>{1, 2, 3}));
}

TEST_F(SndfileWriterTest, RefusesPartialFramesAndWritesAfterClose)
{
    QString error;
    auto file = writer.open(dir.filePath(QStringLiteral("c.caf")), AudioFileWriter::Format::CafPcm16, 16000, 1, &error);
    ASSERT_TRUE(file);
    // Three bytes are one and a half mono 16-bit frames, so the write is refused; an empty write
    // then succeeds.
    EXPECT_FALSE(file->write(QByteArray(3, '\1'), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(file->write(QByteArray(), &error));

    ASSERT_TRUE(file->close(&error));
    // A second close() still reports success, and a later write of two whole frames is refused
    // with a message.
    EXPECT_TRUE(file->close(&error)); // closing again does nothing more
    error.clear();
    EXPECT_FALSE(file->write(QByteArray(4, '\1'), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
