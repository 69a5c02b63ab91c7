#pragma once

#include <QByteArray>
#include <QString>

#include "platform/AudioInput.h"

// A capture the test drives: it pushes buffers and sets levels; starts can be made to fail.
class FakeAudioInput : public AudioInput
{
public:
    bool start(const QString& deviceName, int bufferSize, BufferHandler onBuffer, QString* error) override;
    void stop() override;
    // Hands back what setPending() left waiting.
    QByteArray drain() override;
    bool isRunning() const override { return m_running; }
    float level() const override { return m_running ? m_level : 0.0f; }
    float peakLevel() const override { return m_running ? m_peak : 0.0f; }

    // Hands one buffer to the running capture, as the real inputs do on the main thread. False when nothing runs.
    bool pushBuffer(const QByteArray& buffer);
    // Hands count buffers of the started bufferSize, filled by bufferContent(); stops early when the handler stops
    // the capture. Returns how many were handed over.
    int pushBuffers(int count);
    // The bytes of the n-th buffer that pushBuffers() hands over (counted from 0 over the fake's life), so tests can
    // tell buffers apart in what was sent.
    QByteArray bufferContent(int n) const;
    void setLevels(float level, float peak)
    {
        m_level = level;
        m_peak = peak;
    }
    // Audio captured but not yet handed out as a whole buffer; drain() takes it, stop() drops it.
    void setPending(const QByteArray& bytes) { m_pending = bytes; }
    int drainCount() const { return m_drainCount; }
    // Every later start fails with this reason (an empty reason lets starts succeed again).
    void setStartError(const QString& error) { m_startError = error; }
    // The device goes away while running: the capture stops and reports through the error handler.
    void failWhileRunning(const QString& error);

    int startCount() const { return m_startCount; }
    int stopCount() const { return m_stopCount; }
    QString lastDeviceName() const { return m_deviceName; }
    int bufferSize() const { return m_bufferSize; }
    int buffersPushed() const { return m_pushed; }

private:
    BufferHandler m_onBuffer;
    bool m_running = false;
    float m_level = 0.0f;
    float m_peak = 0.0f;
    QString m_startError;
    QString m_deviceName;
    int m_bufferSize = 0;
    int m_startCount = 0;
    int m_stopCount = 0;
    int m_pushed = 0;
    QByteArray m_pending;
    int m_drainCount = 0;
};
