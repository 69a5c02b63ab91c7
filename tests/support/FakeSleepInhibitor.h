#pragma once

#include <QStringList>

#include "platform/SleepInhibitor.h"

// Counts holds and releases; a test can make the screen saver refuse.
class FakeSleepInhibitor : public SleepInhibitor
{
public:
    bool hold(const QString& reason) override
    {
        if (m_held) {
            return true;
        }
        if (refuse) {
            return false;
        }
        m_held = true;
        reasons.append(reason);
        ++holdCount;
        return true;
    }
    void release() override
    {
        if (m_held) {
            m_held = false;
            ++releaseCount;
        }
    }
    bool isHeld() const override { return m_held; }

    // Holds fail while set.
    bool refuse = false;
    int holdCount = 0;
    int releaseCount = 0;
    // The reasons of the granted holds, in order.
    QStringList reasons;

private:
    bool m_held = false;
};
