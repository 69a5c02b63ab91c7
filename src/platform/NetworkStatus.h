#pragma once

#include <functional>

#include "platform/Facility.h"

// Reachability of the network. "unknown" counts as satisfied: the request itself fails when offline.
class NetworkStatus : public Facility
{
public:
    enum class Status { Satisfied, Unsatisfied, RequiresConnection, Unknown };
    virtual Status status() const = 0;
    virtual bool isCellular() const { return false; }
    virtual void start(std::function<void(Status)> onChange) = 0;
};
