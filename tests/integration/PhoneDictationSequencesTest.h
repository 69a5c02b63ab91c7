#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <algorithm>

#include "PhoneMainWindowTest.h"
#include "dictation/TransferTextController.h"
#include "preferences/PreferenceControllerAdvanced.h"
#include "preferences/PreferenceControllerGeneral.h"

// Phone dictations that overlap, start or fail around each other, with three windows: the user dictates into X,
// turns to Y and dictates there, and may then read something in Z. Through the main window, the real phone road
// and its observers against the stand-in; each row says which window gets which words (each exactly once) and what
// the user is told.
class PhoneDictationSequencesTest : public PhoneMainWindowTest
{
public:
    inline static const Workspace::Application X = FakeWorkspace::app(QStringLiteral("Editor"), 77);
    inline static const Workspace::Application Y = FakeWorkspace::app(QStringLiteral("Terminal"), 78);
    inline static const Workspace::Application Z = FakeWorkspace::app(QStringLiteral("Browser"), 79);
    inline static const QString kFirst = QStringLiteral("k-1");
    inline static const QString kSecond = QStringLiteral("k-2");

    using PhoneMainWindowTest::clock;
    using PhoneMainWindowTest::m_observer;
    using PhoneMainWindowTest::m_road;
    using PhoneMainWindowTest::m_standIn;
    using PhoneMainWindowTest::paced;
    using PhoneMainWindowTest::pastedInto;
    using PhoneMainWindowTest::pastes;
    using PhoneMainWindowTest::push;
    using PhoneMainWindowTest::runUntilWithin;
    using PhoneMainWindowTest::startStatistics;

    void SetUp() override
    {
        PhoneMainWindowTest::SetUp();
        platform().fakeDialogs().onAlert = [this](const FakeDialogs::Alert&) {
            const TransferTextController& transfer = TransferTextController::shared();
            if (transfer.isDelivering() || transfer.queuedDeliveries() > 0) {
                ++m_alertsBeforeTheirPaste;
            }
        };
    }

    void open(bool websocket)
    {
        Defaults::set(SettingsKeys::useWebsockets, websocket);
        openWindow(websocket ? DictationModes::wirelessWebsocket : DictationModes::wirelessHttp);
    }
    void moveTo(const Workspace::Application& app) { platform().fakeWorkspace().frontmost = app; }
    std::optional<Workspace::Application> frontmost() { return platform().fakeWorkspace().frontmost; }
    // The user is in `app` and presses the phone's record key; over the web socket the phone then sends the
    // observer key of its dictation.
    void startIn(const Workspace::Application& app, const QString& observerKey = {})
    {
        moveTo(app);
        const int earlier = m_road->earlierCount();
        const bool wasWaiting = m_road->state() == PhoneMicrophone::State::waitingForText;
        ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("key-pressed"), startStatistics()));
        if (!observerKey.isEmpty()) {
            ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("observer-key"),
                             {{QStringLiteral("tObserverKey"), observerKey}}));
        }
        // Taken: a dictation on screen whose key went up became an earlier one, or the new one is followed.
        ASSERT_TRUE(paced([&] {
            return (wasWaiting && m_road->earlierCount() > earlier) ||
                   (!wasWaiting && m_road->state() == PhoneMicrophone::State::following);
        }));
    }
    // Polls are held open at the stand-in from now on, and one is held now: the next event reaches the window at
    // once, without the clock.
    void holdPolls()
    {
        m_phone->setPollHoldMs(5000);
        ASSERT_TRUE(runUntil([&] { return m_phone->heldPollCount() > 0; }));
    }
    // The phone starts its next dictation in `app` (after holdPolls()) while the clock stands: whatever settles on
    // the clock has not settled yet when the window takes the start, however long a busy machine takes to get there.
    void startWithTheClockStanding(const Workspace::Application& app, const QString& observerKey)
    {
        moveTo(app);
        const double now = clock().now();
        ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("key-pressed"), startStatistics()));
        ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("observer-key"),
                         {{QStringLiteral("tObserverKey"), observerKey}}));
        ASSERT_TRUE(spinUntil([&] { return m_road->state() == PhoneMicrophone::State::following; }));
        ASSERT_TRUE(spinUntil([&] { return m_phone->queuedCount(kUser, kDestination) == 0; }));
        m_phone->setPollHoldMs(0);
        ASSERT_EQ(clock().now(), now);
    }
    bool looksLike(MicButtonState state) const
    {
        const MicButtonLook look = MicButtonLooks::look(Defaults::get(SettingsKeys::dictationMode), state);
        return m_window->appliedLook() && m_window->appliedLook()->image == look.image &&
               m_window->appliedLook()->border == look.border && m_window->appliedLook()->busy == look.busy;
    }
    void releaseKey()
    {
        ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("key-released")));
        ASSERT_TRUE(paced([&] { return m_road->state() != PhoneMicrophone::State::following; }));
    }
    // The phone's audio is complete (the HTTP way's dictation is then done on the service).
    void audioComplete(int dictation)
    {
        ASSERT_TRUE(push(QStringLiteral("dictation"), QStringLiteral("audio-complete"), {},
                         QStringLiteral("dictation-%1").arg(dictation)));
    }
    // The observer of `key` has sent its texts and holds its ending.
    void waitUntilHeld(const QString& key)
    {
        ASSERT_TRUE(paced([&] { return m_observer->isEndingHeld(key); }));
    }
    // The service sends the held ending of `key` (its final text, or its failure).
    void endObserved(const QString& key) { ASSERT_TRUE(m_observer->endSession(key)); }
    void waitForPreview(const QString& text)
    {
        ASSERT_TRUE(paced([&] { return m_previewTexts.contains(text + QStringLiteral(" ...")); }));
    }
    void waitForPastes(qsizetype count)
    {
        ASSERT_TRUE(paced([&] { return pastes().size() >= count; }))
            << "pasted: " << pastedTexts().join(QLatin1Char('|')).toStdString();
    }
    void waitForAlerts(qsizetype count)
    {
        ASSERT_TRUE(paced([&] { return platform().fakeDialogs().alerts.size() >= count; }));
    }
    // Lets `seconds` pass on the fake clock, a second at a time and only while no request is on its way.
    void letTimePass(double seconds)
    {
        const double end = clock().now() + seconds;
        while (clock().now() < end) {
            ASSERT_TRUE(spinUntil([] { return HttpClient::shared().pendingCount() == 0; }));
            clock().advance(std::min(1.0, end - clock().now()));
        }
        ASSERT_TRUE(spinUntil([] { return HttpClient::shared().pendingCount() == 0; }));
    }
    QStringList pastedTexts() const
    {
        QStringList texts;
        for (const FakeKeySynth::Event& paste : pastes()) {
            texts.append(paste.pasteboardText);
        }
        return texts;
    }
    // The phone sends an event, whether or not the service still takes events for this computer.
    void phoneSends(const QString& event, const QString& id = QStringLiteral("event-1"))
    {
        m_phone->pushEvent(kUser, kDestination,
                           PhoneRoutes::phoneEvent(kUser, kDestination, QStringLiteral("dictation"), event, {}, id));
    }
    void lockScreen() { NotificationCenter::shared().post(NotificationNames::macGoingToSleep); }
    void unlockScreen() { NotificationCenter::shared().post(NotificationNames::macWakingFromSleep); }
    // The user turns the Advanced tab's web-socket switch.
    void turnTheWebSocketSwitch()
    {
        PreferenceControllerAdvanced advanced;
        advanced.loadViewIfNeeded();
        auto* websocket = advanced.findChild<QCheckBox*>(QStringLiteral("useWebsocketsSwitch"));
        ASSERT_TRUE(websocket && websocket->isEnabled());
        const bool before = Defaults::get(SettingsKeys::useWebsockets);
        websocket->click();
        ASSERT_NE(Defaults::get(SettingsKeys::useWebsockets), before);
    }
    // The user gives this computer another name in the General tab.
    void renameTheComputer(const QString& name)
    {
        PreferenceControllerGeneral general({[] { return std::optional<QStringList>(QStringList()); }, {}, {}});
        general.loadViewIfNeeded();
        auto* field = general.findChild<QLineEdit*>(QStringLiteral("clientName"));
        ASSERT_TRUE(field && field->isEnabled());
        field->setText(name);
        emit field->editingFinished();
        ASSERT_EQ(Defaults::get(SettingsKeys::clientName), name);
    }
    qsizetype registrations() const { return m_standIn.service().requests(PhoneRoutes::Register).size(); }
    // This computer has registered again since `before` registrations, and polls under the new registration.
    void waitForTheNewRegistration(qsizetype before)
    {
        ASSERT_TRUE(paced([&] {
            return registrations() > before && m_phone->isRegistered(kUser, kDestination) && m_road->pollInFlight();
        }));
    }
    QStringList alertMessages() const
    {
        QStringList messages;
        for (const FakeDialogs::Alert& alert : platform().fakeDialogs().alerts) {
            messages.append(alert.message);
        }
        return messages;
    }

    // Alerts that came up while a paste was still on its way: they would have taken its keystroke.
    int m_alertsBeforeTheirPaste = 0;
};
