/*
 * Ends debug logging once its time limit has passed, using a single timer on the current
 * platform's scheduler. arm drops any earlier timer and, while the level is debug, waits for
 * whichever is shorter: the rest of the limit or checkInterval. check then either switches the
 * level back to info or calls arm again. The scheduler is remembered together with the timer id,
 * so that an id is only ever cancelled on the scheduler that issued it.
 */
#include "preferences/DebugLoggingExpiry.h"

#include <algorithm>

#include "core/Defaults.h"
#include "core/Log.h"
#include "core/LoggerSetup.h"
#include "core/SettingsKeys.h"
#include "platform/Platform.h"

DebugLoggingExpiry& DebugLoggingExpiry::shared()
{
    static DebugLoggingExpiry instance;
    return instance;
}

void DebugLoggingExpiry::arm()
{
    cancel();
    // Since cancel runs first, calling arm with the level at info simply stops any pending check.
    if (!Platform::isInstalled() || Defaults::get(SettingsKeys::loggingLevel) != LoggingLevel::debug) {
        return;
    }
    Scheduler& scheduler = Platform::current().scheduler();
    // For example, if debug was switched on 1000 s ago, the wait is the limit minus 1000 s, capped
    // at 600 s. An overdue limit gives a negative value, which is clamped to 0 so the check runs
    // at once.
    const double remaining =
        Defaults::get(SettingsKeys::debugEnabledDate) + LoggerSetup::debugLoggingLimit - scheduler.now();
    m_scheduler = &scheduler;
    m_timer = scheduler.after(std::clamp(remaining, 0.0, checkInterval), [this] {
        // The id is cleared before check runs, because check may call arm again and store a new
        // one.
        m_timer.reset();
        check();
    });
}

bool DebugLoggingExpiry::isArmed() const
{
    return m_timer && Platform::isInstalled() && m_scheduler == &Platform::current().scheduler() &&
           m_scheduler->isActive(*m_timer);
}

void DebugLoggingExpiry::resetForTesting()
{
    cancel();
}

void DebugLoggingExpiry::cancel()
{
    if (m_timer && Platform::isInstalled() && m_scheduler == &Platform::current().scheduler()) {
        Platform::current().scheduler().cancel(*m_timer);
    }
    m_timer.reset();
    m_scheduler = nullptr;
}

void DebugLoggingExpiry::check()
{
    if (Defaults::get(SettingsKeys::loggingLevel) != LoggingLevel::debug) {
        return;
    }
    // A check that fires early puts the level back only once the full limit has passed since
    // debugEnabledDate.
    const double since = Platform::current().scheduler().now() - Defaults::get(SettingsKeys::debugEnabledDate);
    if (since < LoggerSetup::debugLoggingLimit) {
        // Switched on again meanwhile, or not yet a day: wait for the rest.
        arm();
        return;
    }
    Defaults::set(SettingsKeys::loggingLevel, LoggingLevel::info);
    log().setOutputLevel(LogLevel::Info);
    LOG_INFO(QStringLiteral("Debug logging was on for more than 24 hours. Reverting back to info log level"));
}
