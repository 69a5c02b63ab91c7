#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "core/Log.h"
#include "core/RotatingLogSink.h"

// Sends the app-wide log to a file of its own for one test and hands back the messages written.
class LogCapture
{
public:
    explicit LogCapture(LogLevel level = LogLevel::Debug) : m_previousLevel(log().outputLevel())
    {
        RotatingLogSink::Options options;
        options.folder = m_dir.path();
        m_sink = std::make_shared<RotatingLogSink>(options);
        m_sink->open();
        log().setDestination(m_sink);
        log().setOutputLevel(level);
    }
    ~LogCapture()
    {
        log().setDestination(nullptr);
        log().setOutputLevel(m_previousLevel);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The message part ("> " onward) of every line written so far.
    QStringList messages()
    {
        QStringList out;
        const QStringList lines = QString::fromUtf8(fileContents()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            const qsizetype at = line.indexOf(QLatin1String("] > "));
            if (at >= 0) {
                out.append(line.mid(at + 4));
            }
        }
        return out;
    }

    // The messages of the lines written at `level` ("Debug", "Info", ...).
    QStringList messagesAt(const QString& level)
    {
        QStringList out;
        const QString marker = QStringLiteral("[") + level + QStringLiteral("] ");
        const QStringList lines = QString::fromUtf8(fileContents()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            const qsizetype at = line.indexOf(QLatin1String("] > "));
            if (at >= 0 && line.contains(marker)) {
                out.append(line.mid(at + 4));
            }
        }
        return out;
    }

    // The whole log as one text, for "never written" checks.
    QString text() { return messages().join(QLatin1Char('\n')); }

    // The log file as written so far, line headers and all.
    QByteArray fileContents()
    {
        log().flush();
        QFile file(m_sink->filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<RotatingLogSink> m_sink;
    LogLevel m_previousLevel;
};
