/*
 * Logs every relaunch request with its delay, arguments and link, and returns succeed, so tests
 * can script a failure.
 */
#pragma once

#include <QList>
#include <QStringList>

#include "platform/Relauncher.h"

class FakeRelauncher : public Relauncher
{
public:
    struct Call
    {
        // Seconds, as passed to relaunch.
        double delay = 0;
        QStringList arguments;
        // What would travel in the new process's environment.
        QString launchLink;
    };
    bool relaunch(double delaySeconds, const QStringList& arguments, const QString& launchLink) override
    {
        calls.append({delaySeconds, arguments, launchLink});
        return succeed;
    }
    QList<Call> calls;
    bool succeed = true;
};
