#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "platform/Facility.h"

// Writes 16-bit PCM audio into files: the debug recordings (CAF) and µ-law WAV files. One File per recording, so
// that two recordings never share state.
class AudioFileWriter : public Facility
{
public:
    enum class Format {
        CafPcm16, // Core Audio Format, 16-bit linear PCM
        WavMuLaw, // WAV, 8-bit µ-law
    };

    class File
    {
    public:
        virtual ~File() = default;
        // Appends whole frames of 16-bit little-endian samples. False with a reason when the write fails, the data
        // is not whole frames, or the file is closed.
        virtual bool write(const QByteArray& samples, QString* error) = 0;
        // Finishes the file. Calling it again (or destroying the File) does nothing more.
        virtual bool close(QString* error) = 0;
        virtual bool isOpen() const = 0;
        virtual QString path() const = 0;
    };

    // Creates (or replaces) the file at path, readable by the user only. Null with a reason when it cannot be
    // created.
    virtual std::unique_ptr<File> open(const QString& path, Format format, int sampleRate, int channels,
                                       QString* error) = 0;
};
