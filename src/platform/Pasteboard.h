#pragma once

#include <QString>

#include "platform/Facility.h"

// The general clipboard.
class Pasteboard : public Facility
{
public:
    virtual QString text() const = 0;
    virtual void clear() = 0;
    virtual bool setText(const QString& text) = 0;
    // Where the clipboard's owner hands its text out on request (X11), the text written last must stay until the
    // application it was pasted into has fetched it: this counts the fetches by other applications. -1 where the
    // system keeps a copy of its own, so that nobody needs to wait.
    virtual int servedCount() const { return -1; }
};
