#include <QObject>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"

namespace {

const QString kName = QStringLiteral("testNotification");

TEST(NotificationCenterTest, DeliversSynchronouslyInRegistrationOrderWithUserInfo)
{
    NotificationCenter center;
    QObject owner;
    QStringList calls;
    center.addObserver(kName, &owner, [&calls](const Notification& n) {
        calls << QStringLiteral("first:") + n.userInfo.value(QStringLiteral("shortcutName")).toString();
    });
    center.addObserver(QStringLiteral("other"), &owner,
                       [&calls](const Notification&) { calls << QStringLiteral("other"); });
    center.addObserver(kName, nullptr, [&calls](const Notification& n) {
        calls << QStringLiteral("second:") + n.name + QStringLiteral(":") + QString::number(n.object.isValid());
    });

    center.post(kName, {{QStringLiteral("shortcutName"), QStringLiteral("Letter")}});

    EXPECT_EQ(calls, (QStringList{QStringLiteral("first:Letter"), QStringLiteral("second:testNotification:0")}));
}

TEST(NotificationCenterTest, ObserversDieWithTheirOwner)
{
    NotificationCenter center;
    int calls = 0;
    auto owner = std::make_unique<QObject>();
    center.addObserver(kName, owner.get(), [&calls](const Notification&) { ++calls; });
    center.post(kName);
    owner.reset();
    center.post(kName);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(center.observerCount(kName), 0);
}

TEST(NotificationCenterTest, AnOwnerDestroyedByAnEarlierObserverIsNotCalled)
{
    NotificationCenter center;
    int laterCalls = 0;
    auto victim = std::make_unique<QObject>();
    center.addObserver(kName, nullptr, [&victim](const Notification&) { victim.reset(); });
    center.addObserver(kName, victim.get(), [&laterCalls](const Notification&) { ++laterCalls; });
    center.post(kName);
    EXPECT_EQ(laterCalls, 0);
}

TEST(NotificationCenterTest, RemovalDuringDeliveryIsSafe)
{
    NotificationCenter center;
    QObject owner;
    QStringList calls;
    NotificationCenter::ObserverToken self = 0;
    NotificationCenter::ObserverToken victim = 0;
    self = center.addObserver(kName, &owner, [&](const Notification&) {
        calls << QStringLiteral("self");
        center.removeObserver(self); // removes itself while running
        center.removeObserver(victim);
    });
    victim = center.addObserver(kName, &owner, [&calls](const Notification&) { calls << QStringLiteral("victim"); });
    center.addObserver(kName, &owner, [&](const Notification&) {
        calls << QStringLiteral("third");
        // Added during a post: runs from the next post on.
        center.addObserver(kName, &owner, [&calls](const Notification&) { calls << QStringLiteral("late"); });
    });

    center.post(kName);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("self"), QStringLiteral("third")}));
    calls.clear();
    center.removeObservers(&owner);
    center.post(kName);
    EXPECT_TRUE(calls.isEmpty());
}

TEST(NotificationCenterTest, RemoveObserversOnlyTouchesThatOwner)
{
    NotificationCenter center;
    QObject a;
    QObject b;
    int aCalls = 0;
    int bCalls = 0;
    center.addObserver(kName, &a, [&aCalls](const Notification&) { ++aCalls; });
    center.addObserver(kName, &b, [&bCalls](const Notification&) { ++bCalls; });
    center.removeObservers(&a);
    center.removeObserver(9999); // unknown tokens are harmless
    center.post(kName);
    EXPECT_EQ(aCalls, 0);
    EXPECT_EQ(bCalls, 1);
}

TEST(NotificationCenterTest, AnObserverMayPostAnotherNotification)
{
    NotificationCenter center;
    QStringList calls;
    center.addObserver(kName, nullptr, [&](const Notification&) {
        calls << QStringLiteral("outer");
        center.post(QStringLiteral("inner"));
    });
    center.addObserver(QStringLiteral("inner"), nullptr,
                       [&calls](const Notification&) { calls << QStringLiteral("inner"); });
    center.post(kName);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("outer"), QStringLiteral("inner")}));
}

TEST(NotificationCenterTest, OwnersMayOutliveTheCentre)
{
    QObject owner;
    {
        NotificationCenter center;
        center.addObserver(kName, &owner, [](const Notification&) {});
    }
    // The owner's destruction must not reach the destroyed centre (ASan catches it if it did).
}

TEST(NotificationCenterTest, AppWideNamesAreTheirOwnText)
{
    const QStringList names = {NotificationNames::wmConnectionTypeChange, NotificationNames::micModeChanged,
                               NotificationNames::clientNameChanged,      NotificationNames::bufferSizeChanged,
                               NotificationNames::RDPModeChanged,         NotificationNames::externalSCCall,
                               NotificationNames::externalPasteToRDP,     NotificationNames::macGoingToSleep,
                               NotificationNames::macWakingFromSleep};
    EXPECT_EQ(names, (QStringList{QStringLiteral("wmConnectionTypeChange"), QStringLiteral("micModeChanged"),
                                  QStringLiteral("clientNameChanged"), QStringLiteral("bufferSizeChanged"),
                                  QStringLiteral("RDPModeChanged"), QStringLiteral("externalSCCall"),
                                  QStringLiteral("externalPasteToRDP"), QStringLiteral("macGoingToSleep"),
                                  QStringLiteral("macWakingFromSleep")}));
}

} // namespace
