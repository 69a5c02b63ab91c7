#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QPointer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

#include "DictationStandInTest.h"
#include "FakeDialogs.h"
#include "FakeKeySynth.h"
#include "FakePasteboard.h"
#include "FakeScheduler.h"
#include "FakeSleepInhibitor.h"
#include "FakeWorkspace.h"
#include "ObserverSocketPlayer.h"
#include "PhoneRoutes.h"
#include "ShortcutRoutes.h"
#include "SpinUntil.h"
#include "ZeduStandIn.h"
#include "core/AppDelegate.h"
#include "core/HttpClient.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "core/WindowFactory.h"
#include "dictation/MainWindowHooks.h"
#include "dictation/MicButtonLooks.h"
#include "dictation/MicViewController.h"
#include "dictation/PhoneMicrophone.h"
#include "dictation/PhoneMicrophoneHooks.h"
#include "dictation/PreviewWindowController.h"
#include "dictation/ShortcutHooks.h"
#include "lists/ShortcutNetworkService.h"
#include "microphones/WirelessClient.h"
#include "microphones/WirelessWebsocketHelper.h"

// The phone microphone through the main window as the program opens and wires it (its own phone and shortcut
// hooks), against the stand-in over TLS with the stand-in playing the phone. The text leaves through the fake
// clipboard and keystrokes; the window's delays, the poll spacing and the watchdog run on the fake clock.
class PhoneMainWindowTest : public DictationStandInTest
{
protected:
    inline static const QString kDestination = QStringLiteral("4815162342000003");
    inline static const QString kPhoneAudio = QStringLiteral("/audio/a-1");

    void SetUp() override
    {
        DictationStandInTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        signIn(kUser, kPassword);
        Defaults::set(SettingsKeys::username, kUser);
        m_phone = PhoneRoutes::install(m_standIn.service());
        m_observer = ObserverSocketPlayer::install(m_standIn.service());
        // Empty polls are answered at once: nothing is ever held while the fake clock moves.
        m_phone->setPollHoldMs(0);
        PhoneDictationScript script;
        script.substitutedText = QStringLiteral("Hello from the phone.");
        m_phone->setDictationScript(script);
        ObserverScript observed;
        observed.finalSubstitutedText = QStringLiteral("Hello from the phone.");
        m_observer->setDefaultScript(observed);
        ShortcutRoutes::store(m_standIn.service())
            .setShortcuts(kUser, {ShortcutStore::shortcut(1, "Insert", "sign off", "Kind regards")});

        Defaults::set(SettingsKeys::wssServer, QStringLiteral("127.0.0.1:%1").arg(m_standIn.baseUrl().port()));
        Defaults::set(SettingsKeys::clientName, QStringLiteral("Desk"));
        UserDefaults::standard().set(WirelessClient::destinationKey, kDestination);
        platform().fakeWorkspace().frontmost = FakeWorkspace::app(QStringLiteral("Editor"), 77);
        m_previews = NotificationCenter::shared().addObserver(
            PreviewNotifications::updatePreviewDictation, nullptr, [this](const Notification& notification) {
                m_previewTexts.append(notification.userInfo.value(PreviewNotifications::textKey).toString());
            });

        // The program's client fixes its server at its first request: each test starts a fresh one.
        delete &WirelessClient::shared();
        m_hooksBefore = MainWindowHooks::shared();
        PhoneMicrophoneHooks::install(MainWindowHooks::shared());
        ShortcutHooks::install(MainWindowHooks::shared());
    }
    void TearDown() override
    {
        delete m_window.data();
        MainWindowHooks::shared() = m_hooksBefore;
        WindowFactory::shared().reset();
        NotificationCenter::shared().removeObserver(m_previews);
        delete &WirelessClient::shared();
        DictationStandInTest::TearDown();
    }

    // Opens the main window in a phone mode; it registers this computer and starts polling.
    void openWindow(DictationModes mode)
    {
        Defaults::set(SettingsKeys::dictationMode, mode);
        m_window = MicViewController::openMainWindow();
        ASSERT_TRUE(m_window);
        ASSERT_TRUE(spinUntil([&] { return m_phone->isRegistered(kUser, kDestination); }));
        m_road = PhoneMicrophoneHooks::roadOf(*m_window);
        ASSERT_TRUE(m_road);
        // The shortcut list the window fetched as it appeared, and its grammar.
        ASSERT_TRUE(spinUntil([&] {
            return DataManager::shared().localShortcutList &&
                   !ShortcutNetworkService::shared().isGrammarUploadRunning();
        }));
    }
    // Lets the event loop run until `done`. The fake clock moves on only while no request is on its way, so no
    // request's own time limit ever cuts a loopback exchange, however far the clock goes.
    template <typename Predicate> bool runUntil(Predicate done)
    {
        return spinUntil([&] {
            if (HttpClient::shared().pendingCount() == 0) {
                clock().advance(0.05);
            }
            return done();
        });
    }
    // The same, with the clock moving no more than `seconds` in all: the event loop may spin much faster than real
    // time, and a phone dictation whose words come in real time must not meet its silence guard meanwhile.
    template <typename Predicate> bool runUntilWithin(double seconds, Predicate done)
    {
        const double end = clock().now() + seconds;
        return spinUntil([&] {
            if (HttpClient::shared().pendingCount() == 0 && clock().now() + 0.05 <= end) {
                clock().advance(0.05);
            }
            return done();
        });
    }
    FakeScheduler& clock() { return platform().fakeScheduler(); }

    bool push(const QString& eventClass, const QString& event, const QJsonObject& statistics = {},
              const QString& id = QStringLiteral("event-1"))
    {
        return m_phone->pushEvent(kUser, kDestination,
                                  PhoneRoutes::phoneEvent(kUser, kDestination, eventClass, event, statistics, id));
    }
    bool pushCommand(const QString& data)
    {
        QJsonObject record =
            PhoneRoutes::phoneEvent(kUser, kDestination, QStringLiteral("key-command"), QStringLiteral("key-pressed"));
        record.insert(QStringLiteral("eventData"), data);
        return m_phone->pushEvent(kUser, kDestination, record);
    }
    static QJsonObject startStatistics()
    {
        return {{QStringLiteral("AudioURL"), kPhoneAudio},
                {QStringLiteral("microphone"), QStringLiteral("Quillmarsh Mobile Microphone 1.21.0")}};
    }
    // The phone's record key is pressed; the window follows the dictation. The user then turns to another
    // application: the text must still go where the dictation started.
    void startPhoneDictation(bool websocket)
    {
        ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("key-pressed"), startStatistics()));
        if (websocket) {
            // Queued together: the poll after the start fetches it at once, without the clock.
            ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("observer-key"),
                             {{QStringLiteral("tObserverKey"), QStringLiteral("k-1")}}));
        }
        ASSERT_TRUE(runUntil([&] { return m_road->state() == PhoneMicrophone::State::following; }));
        platform().fakeWorkspace().frontmost = FakeWorkspace::app(QStringLiteral("Terminal"), 78);
    }
    // Runs the event loop until `done`, the fake clock running four times as fast as the real one: the stand-in
    // plays its observers in real time, and a clock that raced ahead while a frame is on its way would meet the
    // guards and time limits that no real exchange meets.
    template <typename Predicate> bool paced(Predicate done)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        qint64 last = 0;
        return spinUntil([&] {
            const qint64 now = elapsed.elapsed();
            clock().advance(static_cast<double>(now - last) * 4.0 / 1000.0);
            last = now;
            return done();
        });
    }
    QList<FakeKeySynth::Event> pastes() const { return platform().fakeKeySynth().ofKind(FakeKeySynth::Kind::Paste); }
    // The texts pasted while the application's window was in front, in order.
    QStringList pastedInto(const Workspace::Application& app) const
    {
        QStringList texts;
        for (const FakeKeySynth::Event& paste : pastes()) {
            if (paste.frontmost && paste.frontmost->pid == app.pid) {
                texts.append(paste.pasteboardText);
            }
        }
        return texts;
    }
    bool isIdle() const
    {
        const MicButtonLook idle =
            MicButtonLooks::look(Defaults::get(SettingsKeys::dictationMode), MicButtonState::idle);
        return m_window->appliedLook() && m_window->appliedLook()->image == idle.image &&
               m_window->appliedLook()->border == idle.border && !m_window->appliedLook()->busy;
    }

    MainWindowHooks m_hooksBefore;
    std::shared_ptr<PhoneRoutes> m_phone;
    std::shared_ptr<ObserverSocketPlayer> m_observer;
    QPointer<MicViewController> m_window;
    PhoneMicrophone* m_road = nullptr;
    QStringList m_previewTexts;
    NotificationCenter::ObserverToken m_previews = 0;
};
