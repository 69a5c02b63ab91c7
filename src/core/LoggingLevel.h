#pragma once

#include <QString>
#include <array>
#include <optional>

// Level of the log file, kept in the settings as its text raw value.
enum class LoggingLevel { info, debug };

namespace LoggingLevels {
inline constexpr std::array<LoggingLevel, 2> allCases{LoggingLevel::info, LoggingLevel::debug};
} // namespace LoggingLevels

inline QString rawValue(LoggingLevel level)
{
    return level == LoggingLevel::debug ? QStringLiteral("debug") : QStringLiteral("info");
}

// Exact, case-sensitive: any other text is no level.
inline std::optional<LoggingLevel> loggingLevelFromRaw(const QString& raw)
{
    if (raw == QLatin1String("info")) {
        return LoggingLevel::info;
    }
    if (raw == QLatin1String("debug")) {
        return LoggingLevel::debug;
    }
    return std::nullopt;
}
