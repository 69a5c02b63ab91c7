#pragma once

#include <QList>
#include <QStringList>

#include "platform/Relauncher.h"

class FakeRelauncher : public Relauncher
{
public:
    struct Call
    {
        double delay = 0;
        QStringList arguments;
    };
    bool relaunch(double delaySeconds, const QStringList& arguments) override
    {
        calls.append({delaySeconds, arguments});
        return succeed;
    }
    QList<Call> calls;
    bool succeed = true;
};
