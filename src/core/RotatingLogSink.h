#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/Log.h"

namespace spdlog::sinks {
class sink;
} // namespace spdlog::sinks

// The log file destination: appends formatted lines to <folder>/<baseName>.log (0600, in a 0700 folder), marks each
// reopening of an existing file with "--App relaunched--", and once the file reaches the size limit moves it aside
// as <baseName>_yyyy-MM-dd_HHmmss.log, keeping the newest archives only. Credential material that reaches it anyway
// is blanked before anything is written.
// Not thread-safe by itself: the logger drives it from its single write thread (through spdlogSink()).
class RotatingLogSink : public std::enable_shared_from_this<RotatingLogSink>
{
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    struct Options
    {
        QString folder;
        QString baseName = Log::identifier();
        std::int64_t maxFileSize = 1'000'000;
        int archivesKept = 3;
        // Time of a rotation, which names the archive; the system clock when empty.
        Clock clock;
    };

    static constexpr std::string_view relaunchMarker = "--App relaunched--";
    static constexpr std::string_view redactedText = "[redacted]";

    explicit RotatingLogSink(Options options);
    ~RotatingLogSink();
    RotatingLogSink(const RotatingLogSink&) = delete;
    RotatingLogSink& operator=(const RotatingLogSink&) = delete;

    // Creates the folder (0700) and opens the file for appending (0600). An existing file that has reached the
    // size limit is archived first; an existing non-empty file gets the relaunch marker. False when the file
    // cannot be opened: lines are then dropped.
    bool open();
    bool isOpen() const { return m_fd >= 0; }

    // Writes one line for a call made at `time`, then rotates when the file has reached the size limit.
    void write(std::chrono::system_clock::time_point time, LogLevel level, std::string_view message);
    // Writes raw text as it is (already a full line, or lines).
    void writeRaw(std::string_view text);

    QString filePath() const;
    // The archives present, oldest first.
    QStringList archives() const;
    std::int64_t currentSize() const { return m_size; }
    const Options& options() const { return m_options; }

    // "yyyy-MM-dd HH:mm:ss.SSS [Level] [identifier] > message\n", the date in local time.
    static std::string formatLine(std::chrono::system_clock::time_point time, LogLevel level,
                                  std::string_view identifier, std::string_view message);
    // The message with every credential value replaced by redactedText: the values of members and fields whose
    // names MaskPassword counts as secret, in JSON (plain, or escaped inside a quoted text), in Qt's debug prints,
    // and in forms and queries (also percent-encoded: "ecreds%3D..."); HTTP Basic and bearer credentials after
    // "Authorization", and a bare "Basic <token>" in any letter case. The password mask that MaskPassword puts in
    // is kept.
    static std::string redact(std::string_view message);

    // This destination as an spdlog sink, for the async logger.
    std::shared_ptr<spdlog::sinks::sink> spdlogSink();
    // Flushes through the spdlog sink are counted so that a caller can wait for the write thread to reach one.
    std::uint64_t flushCount() const;
    bool waitForFlushCount(std::uint64_t count, std::chrono::milliseconds timeout) const;
    void noteFlushed();

private:
    struct ArchiveEntry
    {
        QString stamp; // yyyy-MM-dd_HHmmss
        int counter = 0;
        QString name;
    };
    // Oldest first.
    std::vector<ArchiveEntry> archiveEntries() const;
    void rotate();
    void pruneArchives() const;
    QString archivePathFor(std::chrono::system_clock::time_point time) const;
    bool openFile();
    void closeFile();

    Options m_options;
    std::string m_identifier;
    int m_fd = -1;
    std::int64_t m_size = 0;

    mutable std::mutex m_flushMutex;
    mutable std::condition_variable m_flushed;
    std::uint64_t m_flushCount = 0;
};
