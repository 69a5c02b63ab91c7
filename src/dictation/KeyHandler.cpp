#include "dictation/KeyHandler.h"

#include <cmath>
#include <cstdio>

#include "core/Defaults.h"
#include "core/KeyBoardManager.h"
#include "core/Log.h"
#include "core/SettingsKeys.h"
#include "dictation/DictationState.h"
#include "platform/Platform.h"

const QString KeyHandler::recordHotKeyDown = QStringLiteral("RECORD_HOTKEY_DOWN");
const QString KeyHandler::recordHotKeyUp = QStringLiteral("RECORD_HOTKEY_UP");

namespace {

void writeLine(const char* line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

KeyHandler::KeyHandler(KeyHandlerDelegate& delegate) : m_delegate(delegate) {}

KeyHandler::~KeyHandler()
{
    removeMonitors();
}

void KeyHandler::installMonitors()
{
    if (monitorsInstalled()) {
        return;
    }
    KeyMonitors& monitors = Platform::current().keyMonitors();
    m_globalMonitor = monitors.addGlobalMonitor([this](const KeyEvent& event) { CheckKeyAndProcess(event); });
    m_localMonitor = monitors.addLocalMonitor([this](const KeyEvent& event) { return handleLocalKey(event); });
}

void KeyHandler::removeMonitors()
{
    if (Platform::isInstalled()) {
        KeyMonitors& monitors = Platform::current().keyMonitors();
        if (m_globalMonitor) {
            monitors.removeMonitor(*m_globalMonitor);
        }
        if (m_localMonitor) {
            monitors.removeMonitor(*m_localMonitor);
        }
    }
    m_globalMonitor.reset();
    m_localMonitor.reset();
}

bool KeyHandler::monitorsInstalled() const
{
    return m_globalMonitor.has_value() || m_localMonitor.has_value();
}

bool KeyHandler::handleLocalKey(const KeyEvent& event)
{
    m_navKeyPressed = false;
    CheckKeyAndProcess(event);
    if (m_navKeyPressed) {
        m_navKeyPressed = false;
        return true;
    }
    return false;
}

bool KeyHandler::CheckKeyAndProcess(const KeyEvent& event)
{
    const quint64 value = event.value;
    const bool down = event.kind == KeyEvent::Kind::Down;

    if (value == tabKeyBW || value == shiftTabKeyBW) {
        LOG_DEBUG(QStringLiteral("We should be letting the navigation key through"));
        m_navKeyPressed = true;
        if (DictationState::scratchPadOpen) {
            if (!event.isRepeat) {
                writeLine("***NOT A REPEAT, LETS FIRE IT OFF***");
                if (down && value == tabKeyBW) {
                    writeLine("Sending next field command to scratchpad");
                    m_delegate.nextField();
                } else if (down) {
                    writeLine("Sending previous field command to scratchpad");
                    m_delegate.previousField();
                }
            }
            return true;
        }
    }

    // The first hot key with this value acts; auto-repeats of a held hot key do nothing.
    if (KeyBoardManager::matches(value, Defaults::get(SettingsKeys::micHotKeyBW))) {
        LOG_DEBUG(QStringLiteral("Hot Key detected"));
        if (!event.isRepeat) {
            const qint64 now = std::llround(Platform::current().scheduler().now() * 1000.0);
            m_delegate.recordHandler(m_delegate.isDictating(), down ? recordHotKeyDown : recordHotKeyUp, now);
        }
    } else if (KeyBoardManager::matches(value, Defaults::get(SettingsKeys::voiceHotKeyBW))) {
        LOG_DEBUG(QStringLiteral("Received Voice Command Hotkey Press"));
        if (!event.isRepeat && down) {
            m_delegate.startVoiceShortcut();
        }
    } else if (KeyBoardManager::matches(value, Defaults::get(SettingsKeys::scratchpadHotKeyBW))) {
        LOG_DEBUG(QStringLiteral("Received Transfer Text hotkey Press"));
        if (!event.isRepeat && down) {
            m_delegate.transferScratchpadContents();
        }
    } else if (KeyBoardManager::matches(value, Defaults::get(SettingsKeys::clipboardHistoryHotKeyBW))) {
        LOG_DEBUG(QStringLiteral("Received Show Clipboard History hotkey Press"));
        if (!event.isRepeat && down) {
            m_delegate.openClipboardHistoryWindow();
        }
    } else if (KeyBoardManager::matches(value, Defaults::get(SettingsKeys::shortcutPopupHotKeyBW))) {
        LOG_DEBUG(QStringLiteral("Received Show Shortcut Popup hotkey Press"));
        if (!event.isRepeat && down) {
            m_delegate.openShortcutPopupWindow();
        }
    }
    return value == tabKeyBW || value == shiftTabKeyBW;
}
