#pragma once

#include <QByteArray>
#include <QList>
#include <gtest/gtest.h>

// Tests that need an outside service (an X server, a Secret Service) skip themselves where it is missing, so a
// developer can run every program anywhere. A run that prepared the service names it in QUILLMARSH_REQUIRE
// ("x11", "keyring", comma-separated), as scripts/test does: there a missing service fails the test instead, so a
// broken environment never passes as a run of skipped tests.
inline bool environmentRequired(const char* service)
{
    const QList<QByteArray> required = qgetenv("QUILLMARSH_REQUIRE").split(',');
    return required.contains(QByteArray(service));
}

// In SetUp(): skip, or fail when the run requires the service.
#define QUILLMARSH_NEEDS(service, reason)                                                                              \
    do {                                                                                                               \
        if (environmentRequired(service)) {                                                                            \
            FAIL() << (reason) << " (required by QUILLMARSH_REQUIRE)";                                                 \
        }                                                                                                              \
        GTEST_SKIP() << (reason);                                                                                      \
    } while (false)
