#pragma once

#include <QByteArray>
#include <QGuiApplication>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTest>

// The target program of the X11 tests, run as a separate client as a real application would be: it reports its
// window and every change of its text. Given a second title, the process has a second window of its own.
class X11TargetWindow
{
public:
    explicit X11TargetWindow(const QString& title, const QString& secondTitle = {})
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] { readLines(); });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{title};
        if (!secondTitle.isEmpty()) {
            args.append(secondTitle);
        }
        m_process.start(QStringLiteral(QUILLMARSH_X11_TARGET), args);
        m_twoWindows = !secondTitle.isEmpty();
    }
    ~X11TargetWindow() { quit(); }

    // Waits (processing events) until the window is shown.
    bool waitReady()
    {
        return waitFor([this] { return m_windowId != 0 && (!m_twoWindows || m_secondWindowId != 0); });
    }
    template <typename Condition> static bool waitFor(Condition condition)
    {
        // Another process and the X server are involved: wait for the outcome, bounded, never for a fixed time.
        return QTest::qWaitFor(condition, 10000);
    }
    bool waitForText(const QString& text)
    {
        return waitFor([&] { return m_text == text; });
    }

    void quit()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    qint64 pid() const { return m_process.processId(); }
    quint64 windowId() const { return m_windowId; }
    QString text() const { return m_text; }
    // The second window, when there is one.
    quint64 secondWindowId() const { return m_secondWindowId; }
    QString secondText() const { return m_secondText; }
    // The Qt key codes of the key presses that reached the window, in order.
    QList<int> keys() const { return m_keys; }

private:
    void readLines()
    {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("READY ")) {
                m_windowId = line.mid(6).toULongLong();
            } else if (line.startsWith("READY2 ")) {
                m_secondWindowId = line.mid(7).toULongLong();
            } else if (line.startsWith("TEXT2")) {
                m_secondText = QString::fromUtf8(QByteArray::fromBase64(line.mid(6)));
            } else if (line.startsWith("TEXT")) {
                m_text = QString::fromUtf8(QByteArray::fromBase64(line.mid(5)));
            } else if (line.startsWith("KEY ")) {
                m_keys.append(line.mid(4).toInt());
            }
        }
    }

    QProcess m_process;
    quint64 m_windowId = 0;
    QString m_text;
    bool m_twoWindows = false;
    quint64 m_secondWindowId = 0;
    QString m_secondText;
    QList<int> m_keys;
};
