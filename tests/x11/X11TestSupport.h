#pragma once

#include <QGuiApplication>
#include <QString>
#include <gtest/gtest.h>
#include <memory>

#include "FakePlatform.h"
#include "RequiredEnvironment.h"
#include "X11Focus.h"
#include "X11TargetWindow.h"
#include "core/UserDefaults.h"
#include "dictation/DictationState.h"
#include "dictation/TransferTextController.h"
#include "platform/QtScheduler.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11KeySynth.h"
#include "platform/linux/X11Workspace.h"

// A test's fresh start: no settings, no transfer on its way, no scratch pad open, and a fresh fake platform.
inline FakePlatform& startAfresh()
{
    UserDefaults::resetForTests();
    TransferTextController::shared().resetForTesting();
    DictationState::scratchPadOpen = false;
    return FakePlatform::installFresh();
}

// Tests that deliver into separate target windows on a real X server; they skip themselves on any other platform.
class X11TargetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QUILLMARSH_NEEDS("x11", "needs an X server (run under Xvfb with a window manager)");
        }
    }

    // A fresh fake platform whose delivery is the real one: the X server's windows, clipboard and keystrokes, timed
    // by the real scheduler (the window manager and the targets work in real time).
    static FakePlatform& installRealDelivery()
    {
        FakePlatform& platform = FakePlatform::installFresh();
        platform.setWorkspace(std::make_unique<X11Workspace>());
        platform.setKeySynth(std::make_unique<X11KeySynth>());
        platform.setPasteboard(std::make_unique<QtPasteboard>());
        platform.setScheduler(std::make_unique<QtScheduler>());
        return platform;
    }

    // Starts a target window and waits until the window manager has made it the active one.
    std::unique_ptr<X11TargetWindow> startTarget(const QString& title)
    {
        auto target = std::make_unique<X11TargetWindow>(title);
        EXPECT_TRUE(target->waitReady()) << "the target window did not start";
        EXPECT_TRUE(waitFrontmost(target->pid())) << "the target window did not become active";
        return target;
    }

    // The window manager names the active window a moment before the keyboard focus lands on it; keystrokes sent
    // in between go elsewhere. A delivery waits a settle time for this; the tests wait for the focus itself.
    bool waitFrontmost(qint64 pid)
    {
        return X11TargetWindow::waitFor([&] {
            const auto app = workspace.frontmostApplication();
            return app && app->pid == pid && x11InputFocus() == app->windowId;
        });
    }

    X11Workspace workspace;
};
