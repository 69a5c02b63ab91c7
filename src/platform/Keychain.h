/*
 * Reads, writes and removes a secret stored under a service and account pair, each call reporting
 * its outcome through a Completion given one Result.
 */
#pragma once

#include <QString>
#include <functional>

#include "platform/Facility.h"

// Generic-password items (service, account) -> secret. Completions run on the main thread.
class Keychain : public Facility
{
public:
    struct Result
    {
        bool ok = false;
        // Kept apart from ok, so an absent item can be told from a failure.
        bool notFound = false;
        QString secret;
        QString error;
    };
    using Completion = std::function<void(const Result&)>;

    virtual void read(const QString& service, const QString& account, Completion done) = 0;
    virtual void write(const QString& service, const QString& account, const QString& secret, Completion done) = 0;
    virtual void remove(const QString& service, const QString& account, Completion done) = 0;
};
