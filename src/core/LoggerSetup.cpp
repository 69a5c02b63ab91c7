/*
 * Attaches the rotating log file to the app-wide logger at start-up. configure() fills in the
 * default folder, tries to create it, and goes on to releaseLogging() even when that fails.
 * releaseLogging() first resets an expired debug setting. It then sets the output level before
 * attaching the sink, so the first logged lines already obey it. Finally it logs the level, the
 * version and build, the process id and the spdlog version.
 */
#include "core/LoggerSetup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>
#include <memory>
#include <spdlog/version.h>
#include <unistd.h>

#include "core/Defaults.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/SettingsKeys.h"
#include "core/UserFunctionHelper.h"
#include "platform/Platform.h"

namespace {

// Uses the platform scheduler's clock once a platform is installed; otherwise it converts
// wall-clock milliseconds since the epoch into seconds, so 1500 ms gives 1.5.
double nowSeconds()
{
    if (Platform::isInstalled()) {
        return Platform::current().scheduler().now();
    }
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Writes straight to stdout and flushes, so these start-up lines appear even though no log
// destination is attached yet.
void printLine(const char* text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

LogLevel outputLevelFor(LoggingLevel level)
{
    // Only two settings levels exist, so Warning and Error are never chosen here, and the Info
    // lines logged below always pass the threshold.
    return level == LoggingLevel::debug ? LogLevel::Debug : LogLevel::Info;
}

} // namespace

void LoggerSetup::configure()
{
    RotatingLogSink::Options options;
    options.folder = Paths::logFolder();
    configure(options);
}

void LoggerSetup::configure(const RotatingLogSink::Options& options)
{
    if (options.folder.isEmpty() || !Paths::ensurePrivateFolder(options.folder)) {
        // Nothing is attached yet, so this line reaches no file; the application goes on without one.
        LOG_ERROR(QStringLiteral("Unable to create the log folder ") + options.folder);
    }
    releaseLogging(options);
}

void LoggerSetup::releaseLogging(const RotatingLogSink::Options& options)
{
    printLine("Configuring logging for release");

    // If debug was enabled at a stored time 90,000 seconds ago, 90,000 exceeds the 86,400 limit,
    // so info is written back to the settings and the level read below is info.
    if (Defaults::get(SettingsKeys::loggingLevel) == LoggingLevel::debug &&
        nowSeconds() - Defaults::get(SettingsKeys::debugEnabledDate) > debugLoggingLimit) {
        printLine("Debug logging was on for more than 24 hours. Reverting back to info log level");
        Defaults::set(SettingsKeys::loggingLevel, LoggingLevel::info);
    }

    auto sink = std::make_shared<RotatingLogSink>(options);
    sink->open();

    const LoggingLevel level = Defaults::get(SettingsKeys::loggingLevel);
    log().setOutputLevel(outputLevelFor(level));
    log().setDestination(std::move(sink));

    LOG_INFO(QStringLiteral("Logging level set to: ") + rawValue(level));

    const QString processName =
        QCoreApplication::instance() ? QCoreApplication::applicationName() : QStringLiteral("Quillmarsh");
    LOG_INFO(QStringLiteral("%1 Version: %2 Build: %3 PID: %4")
                 .arg(processName, Bundle::infoValue(QStringLiteral("CFBundleShortVersionString")),
                      Bundle::infoValue(QStringLiteral("CFBundleVersion")))
                 .arg(static_cast<qint64>(::getpid())));
    LOG_INFO(QStringLiteral("spdlog Version: %1.%2.%3 - Level: %4")
                 .arg(SPDLOG_VER_MAJOR)
                 .arg(SPDLOG_VER_MINOR)
                 .arg(SPDLOG_VER_PATCH)
                 .arg(QString::fromLatin1(Log::levelName(log().outputLevel()))));
}
