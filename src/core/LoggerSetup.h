#pragma once

#include <QString>

#include "core/RotatingLogSink.h"

// Start-up of the app-wide logger: the log folder, the level rules and the rotating log file.
class LoggerSetup
{
public:
    LoggerSetup() = delete;

    // Seconds that debug logging may stay on across starts before a start returns it to info.
    static constexpr double debugLoggingLimit = 86'400.0;

    // First thing at start-up, on the main thread: creates the log folder (Paths::logFolder()) and attaches the log
    // file. A folder that cannot be made leaves the application without a log file.
    static void configure();
    // The same for another folder, size limit or clock (tests, benchmarks).
    static void configure(const RotatingLogSink::Options& options);

    // Applies the level rules (a debug level older than a day returns to info) and attaches the log file described
    // by `options`. Called by configure().
    static void releaseLogging(const RotatingLogSink::Options& options);
};
