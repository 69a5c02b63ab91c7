#pragma once

#include <QString>
#include <memory>

class RotatingLogSink;

// The levels the application logs at, lowest first. A line is written when its level is at or above the output
// level.
enum class LogLevel { Debug, Info, Warning, Error };

// The one app-wide logger. Calls return at once from any thread: lines are handed to a single write thread, which
// writes them in call order to the destination. Until a destination is attached (LoggerSetup::configure()) lines go
// nowhere. Function, file and line are taken from every call site but never written.
class Log
{
public:
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // The maker's reverse-domain name: it names the log file, the destination and the write thread.
    static QString identifier();
    // The label of the write thread: the identifier's first two words + ".logging".
    static QString writeQueueLabel();

    static Log& shared();

    // Cheap and thread-safe; the LOG_* macros call it so that messages are only built when they will be written.
    static bool isEnabled(LogLevel level);

    void debug(const QString& message, const char* function, const char* file, int line);
    void info(const QString& message, const char* function, const char* file, int line);
    void warning(const QString& message, const char* function, const char* file, int line);
    void error(const QString& message, const char* function, const char* file, int line);
    void write(LogLevel level, const QString& message, const char* function, const char* file, int line);

    // The threshold applies to the logger and so to every destination it feeds.
    LogLevel outputLevel() const;
    void setOutputLevel(LogLevel level);

    // Lines logged from now on go to `sink`. A previous destination first gets every line still queued for it.
    void setDestination(std::shared_ptr<RotatingLogSink> sink);
    bool hasDestination() const;
    // Blocks until every line logged before the call has been written (at most a few seconds). False when there is
    // no destination or the write thread did not answer in time.
    bool flush();
    // Writes out what is queued, detaches the destination and stops the write thread. Lines logged afterwards are
    // lost until a destination is attached again. Runs by itself at process exit.
    void shutdown();

    static const char* levelName(LogLevel level);

private:
    Log();
    ~Log();

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The app-wide logger `log`.
Log& log();

#define QM_LOG_AT(level, method, ...)                                                                                  \
    do {                                                                                                               \
        if (Log::isEnabled(level)) {                                                                                   \
            ::log().method(QString(__VA_ARGS__), __func__, __FILE__, __LINE__);                                        \
        }                                                                                                              \
    } while (false)

// The message expression is only evaluated when the level passes.
#define LOG_DEBUG(...) QM_LOG_AT(LogLevel::Debug, debug, __VA_ARGS__)
#define LOG_INFO(...) QM_LOG_AT(LogLevel::Info, info, __VA_ARGS__)
#define LOG_WARNING(...) QM_LOG_AT(LogLevel::Warning, warning, __VA_ARGS__)
#define LOG_ERROR(...) QM_LOG_AT(LogLevel::Error, error, __VA_ARGS__)
