/*
 * Small settings helpers that read and write values through Defaults under the shared SettingsKeys
 * names. Besides storing, they reduce a base URL to its host part and turn a stored flag into a
 * scratchpad action.
 */
#include "preferences/PreferencesHelper.h"

#include <cstdio>

#include "core/SettingsKeys.h"

QString PreferencesHelper::stripURLScheme(const QString& url)
{
    static const QLatin1String prefixes[] = {QLatin1String("http://www."), QLatin1String("https://www."),
                                             QLatin1String("http://"), QLatin1String("https://")};
    for (const QLatin1String& prefix : prefixes) {
        if (url.startsWith(prefix, Qt::CaseSensitive)) {
            QString rest = url.mid(prefix.size());
            if (rest.endsWith(QLatin1Char('/'))) {
                rest.chop(1);
            }
            return rest;
        }
    }
    return url;
}

void PreferencesHelper::setTransferMode(const QString& mode)
{
    // An exact, case-sensitive match; any other text, empty included, stores 1.
    const int value = mode == QLatin1String("Microsoft RDP Compatible") ? 2 : 1;
    Defaults::set(SettingsKeys::transferMode, value);
}

ScratchpadWindowActions PreferencesHelper::getAllTextToScratchpadAction()
{
    const bool on = Defaults::get(SettingsKeys::allTextToScratchpad);
    std::printf("Current allTextToScratchpad Setting: %s\n", on ? "true" : "false");
    // Flushed at once so the line shows up even when standard output is buffered into a pipe or
    // file.
    std::fflush(stdout);
    return on ? ScratchpadWindowActions::open : ScratchpadWindowActions::nothing;
}

void PreferencesHelper::setHIDDevice(const QString& name, bool active)
{
    Defaults::set(SettingsKeys::hidDevice, name);
    Defaults::set(SettingsKeys::hidActive, active);
}
