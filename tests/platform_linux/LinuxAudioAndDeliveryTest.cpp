#include <QAudioDevice>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "WavFiles.h"
#include "platform/linux/AudioModuleInterface.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/ProgramFiles.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11InputTrust.h"
#include "platform/linux/X11KeySynth.h"
#include "platform/linux/X11Workspace.h"
#include "platform/linux/audio/FileAudioInput.h"
#include "platform/linux/audio/QtAudioDevices.h"
#include "platform/linux/audio/QtAudioInput.h"

namespace {

TEST(QtAudioInputTest, RefusesUnusableBufferSizesBeforeTouchingADevice)
{
    QtAudioInput input;
    for (const int size : {0, -2, 1001, 400000}) {
        QString error;
        EXPECT_FALSE(input.start(
            {}, size, [](const QByteArray&) {}, &error));
        EXPECT_TRUE(error.contains(QString::number(size))) << error.toStdString();
        EXPECT_FALSE(input.isRunning());
    }
}

TEST(QtAudioInputTest, WithoutAnInputDeviceStartFailsCleanly)
{
    if (!QMediaDevices::audioInputs().isEmpty()) {
        GTEST_SKIP() << "this machine has an audio input";
    }
    QtAudioInput input;
    // Nothing is asked of the audio stack before a recording needs it.
    EXPECT_TRUE(input.isAvailable());
    QString error;
    bool called = false;
    EXPECT_FALSE(input.start(
        {}, 16000, [&](const QByteArray&) { called = true; }, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(input.isAvailable());
    EXPECT_FALSE(input.unavailableReason().isEmpty());
    EXPECT_FALSE(input.isRunning());
    EXPECT_EQ(input.level(), 0.0f);
    input.stop(); // harmless
    EXPECT_FALSE(called);
}

TEST(QtAudioDevicesTest, UnknownNamesSelectNothing)
{
    QtAudioDevices devices;
    EXPECT_FALSE(devices.selectInput(QStringLiteral("No Such Microphone 4711")));
    EXPECT_FALSE(devices.selectInput(QString()));
    EXPECT_TRUE(devices.selectedInputName().isEmpty());
    // With inputs or without: an empty list is an answer.
    EXPECT_TRUE(devices.isAvailable());
    // Unknown names fall back to the default input (a null device when there is none).
    EXPECT_EQ(QtAudioDevices::resolve(QStringLiteral("No Such Microphone 4711"), {}),
              QMediaDevices::defaultAudioInput());
}

TEST(X11FacilitiesTest, AnswerUnavailableOffX11)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        GTEST_SKIP() << "running on X11";
    }
    X11Workspace workspace;
    X11KeySynth keys;
    X11InputTrust trust;
    EXPECT_FALSE(workspace.isAvailable());
    EXPECT_FALSE(workspace.unavailableReason().isEmpty());
    EXPECT_FALSE(workspace.frontmostApplication().has_value());
    Workspace::Application app;
    app.pid = 1;
    app.windowId = 0x400001;
    EXPECT_FALSE(workspace.activate(app));
    EXPECT_EQ(workspace.ownPid(), QCoreApplication::applicationPid());
    EXPECT_FALSE(keys.isAvailable());
    EXPECT_FALSE(keys.sendPaste());
    EXPECT_FALSE(keys.sendKey(0x100009));
    EXPECT_FALSE(keys.typeText(QStringLiteral("abc")));
    EXPECT_FALSE(trust.isAvailable());
    EXPECT_FALSE(trust.isTrusted());
    EXPECT_FALSE(trust.openSettings());
}

TEST(QtPasteboardTest, HoldsWhatWasWritten)
{
    QtPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.isAvailable());
    EXPECT_TRUE(pasteboard.setText(QStringLiteral("dictated text ")));
    EXPECT_EQ(pasteboard.text(), QStringLiteral("dictated text "));
    EXPECT_TRUE(pasteboard.setText(QStringLiteral("Grüße ✓")));
    EXPECT_EQ(pasteboard.text(), QStringLiteral("Grüße ✓"));
    pasteboard.clear();
    EXPECT_TRUE(pasteboard.text().isEmpty());
}

// The platform's audio comes from its module, loaded from beside this test program.
bool audioModuleLoaded()
{
    const QString path = ProgramFiles::find(AudioModuleInterface::fileName);
    void* handle = path.isEmpty() ? nullptr : dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) {
        dlclose(handle);
    }
    return handle != nullptr;
}

TEST(LinuxPlatformTest, AnAudioFileInTheEnvironmentReplacesTheMicrophone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("demo.wav"));
    ASSERT_TRUE(writeFile(path, wavBytes(pcm16(rampSamples(1600)))));

    // Loading nothing before it is needed: asking whether the microphone is there, reading the meter or stopping
    // an input that never ran does not bring up the audio stack.
    auto withMicrophone = makeLinuxPlatform();
    EXPECT_TRUE(withMicrophone->audioInput().isAvailable());
    EXPECT_EQ(withMicrophone->audioInput().level(), 0.0f);
    withMicrophone->audioInput().stop();
    EXPECT_FALSE(withMicrophone->audioInput().isRunning());
    EXPECT_FALSE(audioModuleLoaded());
    EXPECT_FALSE(withMicrophone->audioDevices().inputDeviceNames().contains(QStringLiteral("Audio file demo.wav")));
    EXPECT_TRUE(audioModuleLoaded()) << "the module is beside the test program";

    qputenv("QUILLMARSH_AUDIO_FILE", QFile::encodeName(path));
    auto withFile = makeLinuxPlatform();
    qputenv("QUILLMARSH_AUDIO_FILE", QFile::encodeName(dir.filePath(QStringLiteral("missing.wav"))));
    auto withMissingFile = makeLinuxPlatform();
    qunsetenv("QUILLMARSH_AUDIO_FILE");
    EXPECT_TRUE(withFile->audioInput().isAvailable()) << withFile->audioInput().unavailableReason().toStdString();
    EXPECT_FALSE(withMissingFile->audioInput().isAvailable());
    EXPECT_TRUE(withMissingFile->audioInput().unavailableReason().contains(QStringLiteral("missing.wav")));
    // The file is the one input listed, so a machine without a microphone is not taken for one.
    AudioDevices& devices = withFile->audioDevices();
    EXPECT_EQ(devices.inputDeviceNames(), QStringList{QStringLiteral("Audio file demo.wav")});
    EXPECT_EQ(devices.defaultInputName(), QStringLiteral("Audio file demo.wav"));
    EXPECT_TRUE(devices.selectInput(QStringLiteral("Audio file demo.wav")));
    EXPECT_FALSE(devices.selectInput(QStringLiteral("Built-in Microphone")));
}

// A quit may end the program while a dictation still records: the platform goes with the recording running. The
// input stops as it goes, on the clock that plays the file, which must still be there then.
TEST(LinuxPlatformTest, GoesCleanlyWhileARecordingFromTheAudioFileRuns)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("demo.wav"));
    ASSERT_TRUE(writeFile(path, wavBytes(pcm16(rampSamples(32000)))));
    qputenv("QUILLMARSH_AUDIO_FILE", QFile::encodeName(path));
    Platform::install(makeLinuxPlatform());
    qunsetenv("QUILLMARSH_AUDIO_FILE");

    int buffers = 0;
    QString error;
    ASSERT_TRUE(Platform::current().audioInput().start(
        {}, AudioInput::minBufferSize, [&](const QByteArray&) { ++buffers; }, &error))
        << error.toStdString();
    ASSERT_TRUE(Platform::current().audioInput().isRunning());

    FakePlatform::installFresh();
    // Nothing of the stopped run is left to fire.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(buffers, 0);
}

} // namespace
