#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>

#include "platform/Facility.h"

// All delayed and repeated work goes through here, so tests can drive time instead of sleeping.
class Scheduler : public Facility
{
public:
    using Task = std::function<void()>;
    using TimerId = std::uint64_t;

    // Runs task once after `seconds` on the main thread. When `context` is given and dies first, the task is dropped.
    virtual TimerId after(double seconds, Task task, QObject* context = nullptr) = 0;
    // Runs task every `seconds` until cancelled (or until `context` dies).
    virtual TimerId every(double seconds, Task task, QObject* context = nullptr) = 0;
    // Cancelling an unknown or finished timer is harmless.
    virtual void cancel(TimerId id) = 0;
    virtual bool isActive(TimerId id) const = 0;
    // Wall-clock time in seconds since 1970.
    virtual double now() const = 0;
};
