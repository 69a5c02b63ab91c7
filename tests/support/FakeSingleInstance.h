#pragma once

#include <QStringList>

#include "platform/SingleInstance.h"

// A test decides whether this process is the instance, and delivers links as a later start would.
class FakeSingleInstance : public SingleInstance
{
public:
    bool becomePrimary() override { return primary; }
    bool sendToPrimary(const QString& link) override
    {
        sent << link;
        return !primary;
    }
    void setLinkHandler(LinkHandler handler) override { m_handler = std::move(handler); }

    void deliver(const QString& link)
    {
        if (m_handler) {
            m_handler(link);
        }
    }

    bool primary = true;
    QStringList sent;

private:
    LinkHandler m_handler;
};
