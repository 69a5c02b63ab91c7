#pragma once

#include "platform/Relauncher.h"

// Starts `program` with `arguments` after a delay, in a detached process. No shell is involved: the arguments reach
// the new process exactly as given, whatever characters they hold. The launch link goes into the new process's
// environment (launchLinkVariable), never onto its command line.
class ProcessRelauncher : public Relauncher
{
public:
    // An empty program means this executable.
    explicit ProcessRelauncher(QString program = QString());
    bool relaunch(double delaySeconds, const QStringList& arguments, const QString& launchLink) override;

private:
    QString m_program;
};
