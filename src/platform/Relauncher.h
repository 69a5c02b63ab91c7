#pragma once

#include <QString>
#include <QStringList>

#include "platform/Facility.h"

// Starts a new instance of the program after a delay. Arguments are a list, never a shell text.
class Relauncher : public Facility
{
public:
    // A launch link carries the user's encrypted credentials, and a process's arguments are readable by every local
    // user: the link travels in the new process's environment under this name instead, which only the user can
    // read. The new process takes it out at once.
    static constexpr const char* launchLinkVariable = "QUILLMARSH_LAUNCH_LINK";

    // `launchLink`, when not empty, reaches the new process through its environment, never its arguments.
    virtual bool relaunch(double delaySeconds, const QStringList& arguments, const QString& launchLink = QString()) = 0;
};
