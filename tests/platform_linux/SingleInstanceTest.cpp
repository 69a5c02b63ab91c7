#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUuid>
#include <gtest/gtest.h>

#include "platform/linux/LocalSingleInstance.h"

namespace {
QString uniqueName()
{
    return QStringLiteral("quillmarsh-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

// Real sockets: wait on the event loop for delivery, with a bound so that a fault fails instead of hanging.
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}
} // namespace

TEST(LocalSingleInstance, SecondStartHandsItsLinkToTheFirstUnchanged)
{
    const QString name = uniqueName();
    LocalSingleInstance first(name);
    ASSERT_TRUE(first.becomePrimary());
    QStringList received;
    first.setLinkHandler([&](const QString& link) { received << link; });

    LocalSingleInstance second(name);
    EXPECT_FALSE(second.becomePrimary());
    const QString link = QStringLiteral("qmx://open?ecreds=00ff&country=US&a=$(touch pwned)");
    EXPECT_TRUE(second.sendToPrimary(link));

    ASSERT_TRUE(waitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{link});
}

TEST(LocalSingleInstance, NobodyListeningMeansThisProcessBecomesTheInstance)
{
    const QString name = uniqueName();
    LocalSingleInstance lone(name);
    EXPECT_FALSE(lone.sendToPrimary(QStringLiteral("qmx://x")));
    EXPECT_TRUE(lone.becomePrimary());
}

TEST(LocalSingleInstance, InstanceGoneFreesTheNameForTheNextStart)
{
    const QString name = uniqueName();
    {
        LocalSingleInstance first(name);
        ASSERT_TRUE(first.becomePrimary());
    }
    LocalSingleInstance next(name);
    EXPECT_TRUE(next.becomePrimary());
}
