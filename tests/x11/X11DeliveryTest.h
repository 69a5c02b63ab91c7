#pragma once

#include "FakeDialogs.h"
#include "FakePlatform.h"
#include "X11TestSupport.h"
#include "core/UserDefaults.h"
#include "dictation/TransferTextController.h"

// Deliveries through the transfer controller into real windows: the real clipboard, activation, focus check and
// paste keystroke, timed by the real scheduler. Alerts go to the fake dialogs.
class X11DeliveryTest : public X11TargetTest
{
protected:
    void SetUp() override
    {
        X11TargetTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        UserDefaults::resetForTests();
        controller().resetForTesting();
        FakePlatform& platform = installRealDelivery();
        m_dialogs = &platform.fakeDialogs();
    }
    void TearDown() override
    {
        controller().resetForTesting();
        FakePlatform::installFresh();
    }

    static TransferTextController& controller() { return TransferTextController::shared(); }
    static bool waitUntilDelivered()
    {
        return X11TargetWindow::waitFor(
            [] { return !controller().isDelivering() && controller().queuedDeliveries() == 0; });
    }

    FakeDialogs* m_dialogs = nullptr;
};
