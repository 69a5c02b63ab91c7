#pragma once

#include "platform/AudioFileWriter.h"

// Audio files through libsndfile: CAF with 16-bit PCM, and µ-law WAV.
class SndfileWriter : public AudioFileWriter
{
public:
    std::unique_ptr<File> open(const QString& path, Format format, int sampleRate, int channels,
                               QString* error) override;
};
