#pragma once

#include <QPushButton>
#include <memory>

#include "DictationStandInTest.h"
#include "FakeWorkspace.h"
#include "SpinUntil.h"
#include "dictation/MainWindowHooks.h"
#include "dictation/MicViewController.h"

// The real main window against the stand-in: its microphone button starts and stops a dictation in the window the
// user is in (the fake frontmost window).
class MainWindowStandInTest : public DictationStandInTest
{
public:
    // The user switches to `window` and starts a dictation there with the given script; the service answers.
    void startIn(const FakeWorkspace::Application& window, const DictationScript& script)
    {
        platform().fakeWorkspace().frontmost = window;
        m_player->setScript(kUser, script);
        const int sessions = m_player->sessionCount();
        m_button->click();
        ASSERT_TRUE(m_window->dictating());
        ASSERT_TRUE(spinUntil([&] { return m_window->socketReady() && m_player->sessionCount() > sessions; }));
    }
    void stop() { m_button->click(); }
    // The last buffer after a stop: the audio ends ("AUDIODONE").
    void endAudio() { input().pushBuffers(1); }
    DictationScriptPlayer::Session sessionAt(int index) const { return m_player->sessions().value(index); }

    std::unique_ptr<MicViewController> m_window;
    QPushButton* m_button = nullptr;

protected:
    // Some fixtures need the program's delegate before the window, which asks it whether words are on their way.
    void openWindow(const MainWindowHooks& hooks = {})
    {
        m_window = std::make_unique<MicViewController>(hooks, nullptr);
        m_window->loadViewIfNeeded();
        m_button = m_window->findChild<QPushButton*>(QStringLiteral("micButton"));
    }
};
