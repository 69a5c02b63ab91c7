#include "core/Log.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <mutex>
#include <pthread.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/sinks/sink.h>

#include "core/RotatingLogSink.h"

namespace {

// Lines waiting for the write thread. When it is full a caller waits rather than a line being lost. Every slot is
// allocated up front (some 400 bytes each), so the queue is kept short: the thread drains it at once.
constexpr std::size_t queueCapacity = 128;
constexpr auto flushTimeout = std::chrono::seconds(5);

// Kept outside the Log object so that the LOG_* check stays valid during static destruction, when Log is gone.
std::atomic<int> g_outputLevel{static_cast<int>(LogLevel::Info)};
std::atomic<bool> g_alive{false};

spdlog::level::level_enum toSpdlog(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return spdlog::level::debug;
    case LogLevel::Info:
        return spdlog::level::info;
    case LogLevel::Warning:
        return spdlog::level::warn;
    case LogLevel::Error:
        break;
    }
    return spdlog::level::err;
}

} // namespace

struct Log::Impl
{
    mutable std::mutex mutex; // guards the three pointers below
    std::shared_ptr<spdlog::details::thread_pool> pool;
    std::shared_ptr<spdlog::async_logger> logger;
    std::shared_ptr<RotatingLogSink> sink;
    std::mutex flushMutex; // one flush at a time, so each waits for its own flush mark
};

QString Log::identifier()
{
    return QStringLiteral("com.dravik.quillmarsh");
}

QString Log::writeQueueLabel()
{
    return QStringLiteral("com.dravik.logging");
}

const char* Log::levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return "Debug";
    case LogLevel::Info:
        return "Info";
    case LogLevel::Warning:
        return "Warning";
    case LogLevel::Error:
        break;
    }
    return "Error";
}

Log::Log() : m_impl(std::make_unique<Impl>())
{
    g_alive.store(true);
}

Log::~Log()
{
    g_alive.store(false);
    shutdown();
}

Log& Log::shared()
{
    static Log instance;
    return instance;
}

Log& log()
{
    return Log::shared();
}

bool Log::isEnabled(LogLevel level)
{
    return g_alive.load(std::memory_order_relaxed) &&
           static_cast<int>(level) >= g_outputLevel.load(std::memory_order_relaxed);
}

LogLevel Log::outputLevel() const
{
    return static_cast<LogLevel>(g_outputLevel.load());
}

void Log::setOutputLevel(LogLevel level)
{
    g_outputLevel.store(static_cast<int>(level));
}

void Log::debug(const QString& message, const char* function, const char* file, int line)
{
    write(LogLevel::Debug, message, function, file, line);
}

void Log::info(const QString& message, const char* function, const char* file, int line)
{
    write(LogLevel::Info, message, function, file, line);
}

void Log::warning(const QString& message, const char* function, const char* file, int line)
{
    write(LogLevel::Warning, message, function, file, line);
}

void Log::error(const QString& message, const char* function, const char* file, int line)
{
    write(LogLevel::Error, message, function, file, line);
}

void Log::write(LogLevel level, const QString& message, const char* function, const char* file, int line)
{
    if (!isEnabled(level)) {
        return;
    }
    std::shared_ptr<spdlog::async_logger> logger;
    {
        std::lock_guard lock(m_impl->mutex);
        logger = m_impl->logger;
    }
    if (!logger) {
        return;
    }
    const QByteArray text = message.toUtf8();
    logger->log(spdlog::source_loc{file, line, function}, toSpdlog(level),
                spdlog::string_view_t(text.constData(), static_cast<std::size_t>(text.size())));
}

void Log::setDestination(std::shared_ptr<RotatingLogSink> sink)
{
    shutdown();
    if (!sink) {
        return;
    }
    const std::string label = writeQueueLabel().toStdString();
    auto pool = std::make_shared<spdlog::details::thread_pool>(queueCapacity, 1, [label] {
        // Thread names are limited to 15 characters.
        pthread_setname_np(pthread_self(), label.substr(0, 15).c_str());
    });
    auto logger = std::make_shared<spdlog::async_logger>(identifier().toStdString(), sink->spdlogSink(), pool,
                                                         spdlog::async_overflow_policy::block);
    // The threshold is applied before a line is queued (isEnabled), so spdlog passes everything it is given.
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::off);

    std::lock_guard lock(m_impl->mutex);
    m_impl->pool = std::move(pool);
    m_impl->logger = std::move(logger);
    m_impl->sink = std::move(sink);
}

bool Log::hasDestination() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->logger != nullptr;
}

bool Log::flush()
{
    std::lock_guard flushLock(m_impl->flushMutex);
    std::shared_ptr<spdlog::async_logger> logger;
    std::shared_ptr<RotatingLogSink> sink;
    {
        std::lock_guard lock(m_impl->mutex);
        logger = m_impl->logger;
        sink = m_impl->sink;
    }
    if (!logger || !sink) {
        return false;
    }
    // The write thread takes lines and flush requests in order, so once it has done this flush every earlier line
    // is in the file (the sink writes each line straight to the file).
    const std::uint64_t target = sink->flushCount() + 1;
    logger->flush();
    return sink->waitForFlushCount(target, flushTimeout);
}

void Log::shutdown()
{
    std::shared_ptr<spdlog::details::thread_pool> pool;
    std::shared_ptr<spdlog::async_logger> logger;
    std::shared_ptr<RotatingLogSink> sink;
    {
        std::lock_guard lock(m_impl->mutex);
        pool = std::move(m_impl->pool);
        logger = std::move(m_impl->logger);
        sink = std::move(m_impl->sink);
    }
    // Queued lines hold the logger; the pool's destructor lets its thread write them all before it is joined.
    logger.reset();
    pool.reset();
}
