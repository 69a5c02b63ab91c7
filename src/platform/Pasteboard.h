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
};
