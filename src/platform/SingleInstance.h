#pragma once

#include <QString>
#include <functional>

#include "platform/Facility.h"

// One running instance per user. A later start hands its launch link to the running one, the way a get-URL event
// reaches a running application, and then ends.
class SingleInstance : public Facility
{
public:
    using LinkHandler = std::function<void(const QString& link)>;

    // True when this process is now the instance; false when another one answers (or nothing could be set up).
    virtual bool becomePrimary() = 0;
    // Hands a link (possibly empty, just to wake it) to the running instance. False when none answered.
    virtual bool sendToPrimary(const QString& link) = 0;
    // Links from later starts arrive here, on the main thread.
    virtual void setLinkHandler(LinkHandler handler) = 0;
};
