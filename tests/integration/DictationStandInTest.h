#pragma once

#include <QString>
#include <memory>

#include "../dictation/DictationTestSupport.h"
#include "DictationScriptPlayer.h"
#include "FakeAudioInput.h"
#include "StandInHarness.h"
#include "core/Defaults.h"
#include "core/DictationEnums.h"
#include "core/NetworkMonitor.h"
#include "core/SettingsKeys.h"

// The alert of a local dictation whose connection to the service was lost.
inline const QString kConnectionLost = QStringLiteral(
    "Connection with the server was lost. Recognized text has been copied to the clipboard. If error persists, please "
    "check your internet connection then contact support");

// A dictation test against the stand-in over TLS: the stand-in runs with one account, scripted dictation sessions,
// and is the sign-in server. Signing in is left to each test.
class DictationStandInTest : public DictationTest
{
protected:
    inline static const QString kUser = QStringLiteral("dr.quill");
    inline static const QString kPassword = QStringLiteral("Quill-pen-42!");
    static constexpr int kBuffer = 3200; // 0.1 s of audio

    void SetUp() override
    {
        DictationTest::SetUp();
        ASSERT_TRUE(m_standIn.start()) << m_standIn.errorString().toStdString();
        m_standIn.addAccount(kUser, kPassword);
        m_standIn.exportEnvironment();
        m_player = DictationScriptPlayer::install(m_standIn.service());
        Defaults::set(SettingsKeys::loginServer, m_standIn.baseUrlText());
    }
    void TearDown() override
    {
        m_standIn.stop();
        DictationTest::TearDown();
    }

    // Where the main window's dictation tests start: 0.1 s buffers, a click or key press starts and ends a dictation,
    // and the network is seen as up.
    void useToggleRecordingOnline()
    {
        Defaults::set(SettingsKeys::bufferSize, kBuffer);
        Defaults::set(SettingsKeys::recordingBehaviour, RecordingBehaviour::toggle);
        NetworkMonitor::shared().resetForTesting();
        NetworkMonitor::shared().startMonitoring();
    }

    FakeAudioInput& input() { return platform().fakeAudioInput(); }
    DictationScriptPlayer::Session session() const
    {
        return m_player->lastSession().value_or(DictationScriptPlayer::Session{});
    }

    StandInHarness m_standIn;
    std::shared_ptr<DictationScriptPlayer> m_player;
};
