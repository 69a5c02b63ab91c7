/*
 * Implements FakeAudioInput's capture. start() validates its arguments and stores the handler,
 * pushBuffer() and pushBuffers() call that handler synchronously, and stop() drops the handler and
 * any pending bytes. The counts of starts, stops, drains and pushes carry over between runs so
 * tests can check them.
 */
#include "FakeAudioInput.h"

#include <utility>

bool FakeAudioInput::start(const QString& deviceName, int bufferSize, BufferHandler onBuffer, QString* error)
{
    // Failed starts are counted and record their device too. A set start error wins over the
    // buffer-size check, which wins over the already-running check.
    ++m_startCount;
    m_deviceName = deviceName;
    QString why;
    if (!m_startError.isEmpty()) {
        why = m_startError;
    } else if (!isUsableBufferSize(bufferSize)) {
        why = QStringLiteral("Unusable audio buffer size %1").arg(bufferSize);
    } else if (m_running) {
        why = QStringLiteral("The audio input is already running");
    }
    if (!why.isEmpty()) {
        if (error) {
            *error = why;
        }
        return false;
    }
    m_bufferSize = bufferSize;
    m_onBuffer = std::move(onBuffer);
    m_running = true;
    return true;
}

void FakeAudioInput::stop()
{
    // Stopping while stopped neither counts nor changes any state.
    if (!m_running) {
        return;
    }
    ++m_stopCount;
    m_running = false;
    m_pending.clear();
    m_onBuffer = nullptr;
}

bool FakeAudioInput::pushBuffer(const QByteArray& buffer)
{
    if (!m_running || !m_onBuffer) {
        return false;
    }
    // A copy, so that the handler may stop (and so drop the stored handler) while it runs.
    const BufferHandler handler = m_onBuffer;
    handler(buffer);
    return true;
}

int FakeAudioInput::pushBuffers(int count)
{
    int handed = 0;
    // m_running is checked on every pass, so a handler that stops the capture ends the loop.
    // m_pushed keeps advancing across calls, so buffers stay distinct.
    for (int i = 0; i < count && m_running; ++i) {
        const QByteArray buffer = bufferContent(m_pushed);
        ++m_pushed;
        if (pushBuffer(buffer)) {
            ++handed;
        }
    }
    return handed;
}

QByteArray FakeAudioInput::bufferContent(int n) const
{
    const int size = m_bufferSize > 0 ? m_bufferSize : defaultBufferSize;
    // Each buffer is filled with one letter, cycling through the alphabet: buffer 0 is all 'A',
    // and buffer 27 is all 'B'.
    return QByteArray(size, static_cast<char>('A' + n % 26));
}

void FakeAudioInput::failWhileRunning(const QString& error)
{
    if (!m_running) {
        return;
    }
    // The error is reported after stopping, so isRunning() is already false when the report goes
    // out.
    stop();
    reportError(error);
}

QByteArray FakeAudioInput::drain()
{
    ++m_drainCount;
    if (!m_running) {
        return {};
    }
    // Takes the pending bytes and leaves none, so a second drain returns empty.
    return std::exchange(m_pending, QByteArray());
}
