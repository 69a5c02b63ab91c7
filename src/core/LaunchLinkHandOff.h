#pragma once

#include <QString>

// A qmx: launch link carries the user's encrypted credentials, and the key that opens them is in every copy of the
// program. A process's arguments are readable by every local user (/proc/PID/cmdline), so the link must not stay
// there: start-up takes it before anything else runs. A relaunched process gets its link in the environment
// (Relauncher::launchLinkVariable), which only the user can read; that is taken out as well, so that no program
// started later inherits it.
class LaunchLinkHandOff
{
public:
    LaunchLinkHandOff() = delete;

    // Copies the first launch link out of the arguments, overwrites every launch link's bytes where the system
    // keeps the arguments and drops them from argv (argc shrinks; the other arguments keep their order). Without
    // one there, the link handed over in the environment is taken. Either way the environment variable is
    // blanked and removed. Empty when there was no link.
    static QString take(int& argc, char** argv);
    // True for an argument in the scheme "qmx" (any letter case).
    static bool isLaunchLink(const char* argument);
};
