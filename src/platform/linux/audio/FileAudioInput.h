#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "platform/AudioInput.h"
#include "platform/Scheduler.h"

class PcmSlicer;
class QObject;
struct sf_private_tag;

// Plays a 16 kHz mono 16-bit WAV file in real time as if it were the microphone, for demos and end-to-end runs.
// Time comes from the platform's Scheduler, so a fake clock drives it in tests. After the end of the file the
// "microphone" hears silence until it is stopped.
class FileAudioInput : public AudioInput
{
public:
    explicit FileAudioInput(QString path);
    ~FileAudioInput() override;

    bool isAvailable() const override;
    QString unavailableReason() const override;

    bool start(const QString& deviceName, int bufferSize, BufferHandler onBuffer, QString* error) override;
    void stop() override;
    QByteArray drain() override;
    bool isRunning() const override { return m_running; }
    float level() const override;
    float peakLevel() const override;

    QString path() const { return m_path; }
    // How often the file is read; buffers go out at the first read after they are complete.
    static constexpr double tickSeconds = 0.02;

private:
    void tick();
    // Reads the file up to the present moment into the slicer.
    void catchUp();
    void closeFile();
    void readSamples(qint64 count);

    QString m_path;
    sf_private_tag* m_file = nullptr;
    bool m_endOfFile = false;
    bool m_running = false;
    quint64 m_run = 0;
    BufferHandler m_onBuffer;
    std::unique_ptr<PcmSlicer> m_slicer;
    Scheduler* m_scheduler = nullptr;
    Scheduler::TimerId m_timer = 0;
    // Ties the timer to this object, so that a run never outlives it.
    std::unique_ptr<QObject> m_timerContext;
    double m_startTime = 0;
    qint64 m_samplesPlayed = 0;
    std::vector<qint16> m_samples;
    QByteArray m_bytes;
};
