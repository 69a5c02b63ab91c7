#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QMainWindow>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#include "FakePlatform.h"
#include "core/AppDelegate.h"
#include "core/DataManager.h"
#include "core/Log.h"
#include "core/NetworkMonitor.h"
#include "core/UserDefaults.h"
#include "core/WindowFactory.h"

// A fresh fake platform, settings store and application state per test, a sign-in window slot that records how it
// was asked for, and an application delegate whose process end is recorded instead of ending the test program.
class AppDelegateFixture : public ::testing::Test
{
protected:
    struct Login
    {
        bool overrideSavedLogin = false;
        WindowFactory::LaunchParams launchParams;
    };

    void SetUp() override
    {
        m_platform = &FakePlatform::installFresh();
        m_logLevel = log().outputLevel();
        UserDefaults::resetForTests();
        DataManager::shared().resetForTesting();
        NetworkMonitor::shared().resetForTesting();
        WindowFactory::shared().reset();
        WindowFactory::shared().loginViewController = [this](bool overrideSavedLogin,
                                                             const WindowFactory::LaunchParams& params) {
            logins.append({overrideSavedLogin, params});
            auto* view = new QWidget;
            view->setObjectName(QStringLiteral("fakeLogin"));
            return view;
        };
    }

    void TearDown() override
    {
        m_delegate.reset();
        AppDelegate::closeAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WindowFactory::shared().reset();
        log().setDestination(nullptr);
        log().setOutputLevel(m_logLevel);
        UserDefaults::resetForTests();
    }

    FakePlatform& platform() { return *m_platform; }

    AppDelegate& makeDelegate(AppDelegate::WirelessClientHooks hooks = {})
    {
        m_delegate = std::make_unique<AppDelegate>(std::move(hooks));
        m_delegate->setProcessExit([this](int status) { exits.append(status); });
        return *m_delegate;
    }
    AppDelegate& delegate() { return *m_delegate; }

    // Start-up as the program runs it, with the link it was started with.
    void start(const QString& link = QString())
    {
        if (!m_delegate) {
            makeDelegate();
        }
        m_delegate->applicationWillFinishLaunching();
        if (!link.isEmpty()) {
            m_delegate->handleGetURLEvent(link);
        }
        m_delegate->applicationDidFinishLaunching();
    }

    // The windows on screen that the delegate built around a controller.
    static QList<QMainWindow*> openWindows()
    {
        QList<QMainWindow*> out;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<QMainWindow*>(widget);
            if (window && window->isVisible()) {
                out.append(window);
            }
        }
        return out;
    }

    QList<Login> logins;
    QList<int> exits;

private:
    FakePlatform* m_platform = nullptr;
    LogLevel m_logLevel = LogLevel::Info;
    std::unique_ptr<AppDelegate> m_delegate;
};
