#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/linux/LazyAudio.h"

// An audio module that cannot be loaded never crashes the program: recording, listing inputs and writing audio files
// fail with a reason that names the module, which the user sees where the microphone cannot record.
TEST(LazyAudio, AModuleThatCannotBeLoadedFailsEveryUseNamingIt)
{
    QTemporaryDir dir;
    const QString garbage = dir.filePath(QStringLiteral("quillmarsh-audio.so"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library");
    file.close();
    const QString withoutEntry =
        QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.") + QString::number(6);

    const struct
    {
        QString path;
        QString expected;
    } cases[] = {
        {QString(), QStringLiteral("quillmarsh-audio.so")},
        {dir.filePath(QStringLiteral("absent.so")), QStringLiteral("absent.so")},
        {garbage, garbage},
        {withoutEntry, QStringLiteral("no entry point")},
    };
    for (const auto& c : cases) {
        auto module = std::make_shared<AudioModule>(c.path, QString());
        LazyAudioInput input(module, false);
        LazyAudioDevices devices(module);
        LazyAudioFileWriter writer(module);
        // Before anything is tried, the microphone is taken to be there.
        EXPECT_TRUE(input.isAvailable());

        QString error;
        bool buffered = false;
        EXPECT_FALSE(input.start(
            {}, AudioInput::defaultBufferSize, [&](const QByteArray&) { buffered = true; }, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("audio module"))) << error.toStdString();
        EXPECT_TRUE(error.contains(c.expected)) << error.toStdString();
        EXPECT_FALSE(input.isRunning());
        EXPECT_FALSE(buffered);
        EXPECT_FALSE(input.isAvailable());
        EXPECT_EQ(input.unavailableReason(), error);
        input.stop();
        EXPECT_TRUE(input.drain().isEmpty());

        EXPECT_TRUE(devices.inputDeviceNames().isEmpty());
        EXPECT_FALSE(devices.selectInput(QStringLiteral("Built-in Microphone")));
        EXPECT_EQ(devices.unavailableReason(), error);

        QString writeError;
        EXPECT_EQ(writer.open(dir.filePath(QStringLiteral("x.caf")), AudioFileWriter::Format::CafPcm16, 16000, 1,
                              &writeError),
                  nullptr);
        EXPECT_EQ(writeError, error);
    }
}
