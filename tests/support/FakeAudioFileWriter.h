#pragma once

#include <QList>
#include <memory>

#include "platform/AudioFileWriter.h"

// Keeps every "file" in memory so tests can check what a recording wrote and that it was closed.
class FakeAudioFileWriter : public AudioFileWriter
{
public:
    struct Recording
    {
        QString path;
        Format format = Format::CafPcm16;
        int sampleRate = 0;
        int channels = 0;
        QByteArray data;
        int writes = 0;
        bool closed = false;
    };

    std::unique_ptr<File> open(const QString& path, Format format, int sampleRate, int channels,
                               QString* error) override;

    // When not empty: opens fail with this reason.
    void setOpenError(const QString& error) { m_failures->openError = error; }
    // When not empty: writes (also to files already open) fail with this reason.
    void setWriteError(const QString& error) { m_failures->writeError = error; }

    // Every file opened, in order, also after it was closed.
    QList<std::shared_ptr<Recording>> recordings;

    struct Failures
    {
        QString openError;
        QString writeError;
    };

private:
    // Shared with the open files, which may outlive this writer.
    std::shared_ptr<Failures> m_failures = std::make_shared<Failures>();
};
