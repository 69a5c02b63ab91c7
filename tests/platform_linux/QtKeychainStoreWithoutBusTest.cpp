/*
 * Checks that a keychain store with no session bus reports itself unavailable and fails every
 * write, read and remove, with the unavailable reason as the error and no secret. Results must
 * come later from the event loop, not during the call. The test skips itself when a bus is
 * present.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/linux/keychain/QtKeychainStore.h"

// Without a session bus there is no Secret Service: every call must fail, once and later, and nothing may be kept
// anywhere else.
TEST(QtKeychainStoreWithoutBus, EveryCallFailsOnceAndLater)
{
    QtKeychainStore store;
    if (store.isAvailable()) {
        GTEST_SKIP() << "this session has a D-Bus session bus";
    }
    EXPECT_FALSE(store.unavailableReason().isEmpty());

    QList<Keychain::Result> results;
    const auto collect = [&](const Keychain::Result& result) { results.append(result); };
    const QString service = QStringLiteral("com.dravik.quillmarsh.test");
    store.write(service, QStringLiteral("ann"), QStringLiteral("pw"), collect);
    store.read(service, QStringLiteral("ann"), collect);
    store.remove(service, QStringLiteral("ann"), collect);
    EXPECT_TRUE(results.isEmpty()) << "completions come from the event loop, not from inside the call";

    // At most ten turns of the event loop, stopping once all three results are in, so a missing
    // completion fails the assertion instead of waiting forever.
    for (int i = 0; i < 10 && results.size() < 3; ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(results.size(), 3);
    for (const Keychain::Result& result : results) {
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.notFound);
        EXPECT_TRUE(result.secret.isEmpty());
        EXPECT_EQ(result.error, store.unavailableReason());
    }
}
