#pragma once

#include <QByteArray>

// What the audio capture tells the dictation session it feeds.
class AudioRecorderStateDelegate
{
public:
    virtual ~AudioRecorderStateDelegate() = default;

    // The capture has started: open the session unless it is already open.
    virtual void onAudioRecordingStart() = 0;
    // One frame of 16 kHz 16-bit mono PCM (one buffer, or the held audio followed by one buffer).
    virtual void onAudioRecordingData(const QByteArray& audioData) = 0;
    // The recording flag was cleared: end the audio ("AUDIODONE"), or close at once when no audio went out.
    virtual void onAudioRecordingStop() = 0;
    // The capture has been torn down.
    virtual void onAudioQueueDisposed() = 0;
};
