/*
 * Removes a qmx: launch link from argv and from the inherited environment, zeroing its bytes where
 * the process keeps them. take() first compacts argv and then always drains
 * Relauncher::launchLinkVariable, preferring a link found in argv.
 */
#include "core/LaunchLinkHandOff.h"

#include <QByteArray>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "platform/Relauncher.h"

namespace {

// Blanks the variable's value where the environment is kept (what /proc/PID/environ shows) and removes it, so
// that nothing started later inherits it. Returns the value it had.
QByteArray takeFromEnvironment(const char* name)
{
    const std::size_t nameLength = std::strlen(name);
    QByteArray value;
    // Scans every entry so that a duplicated variable is blanked too; only the first value is
    // returned.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, name, nameLength) == 0 && (*entry)[nameLength] == '=') {
            char* text = *entry + nameLength + 1;
            if (value.isNull()) {
                value = QByteArray(text);
            }
            std::memset(text, 0, std::strlen(text));
        }
    }
    ::unsetenv(name);
    return value;
}

} // namespace

bool LaunchLinkHandOff::isLaunchLink(const char* argument)
{
    return argument != nullptr && ::strncasecmp(argument, "qmx:", 4) == 0;
}

QString LaunchLinkHandOff::take(int& argc, char** argv)
{
    QByteArray link;
    // argv[0] is never inspected or moved.
    int kept = argc > 0 ? 1 : 0;
    for (int i = kept; i < argc; ++i) {
        char* argument = argv[i];
        if (!isLaunchLink(argument)) {
            argv[kept++] = argument;
            continue;
        }
        if (link.isNull()) {
            link = QByteArray(argument);
        }
        std::memset(argument, 0, std::strlen(argument));
    }
    for (int i = kept; i < argc; ++i) {
        argv[i] = nullptr;
    }
    argc = kept;

    // Runs even when argv held a link, so the variable is always cleared.
    const QByteArray handed = takeFromEnvironment(Relauncher::launchLinkVariable);
    if (link.isNull()) {
        link = handed;
    }
    return QString::fromLocal8Bit(link);
}
