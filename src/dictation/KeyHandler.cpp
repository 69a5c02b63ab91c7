/*
 * Watches key events from the platform's global and local monitors and turns the configured hot
 * keys into calls on the delegate. installMonitors registers both monitors, grabs the hot key
 * values read from the settings, and grabs them again whenever one of the five hot key settings
 * changes. removeMonitors undoes all of this and runs from the destructor. Every event goes
 * through CheckKeyAndProcess: while the scratch pad is open, Tab and Shift-Tab move between its
 * fields. The record hot key reports both its press and its release with a millisecond time, and
 * the other hot keys fire once per press.
 */
#include "dictation/KeyHandler.h"

#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <cmath>
#include <cstdio>

#include "core/Defaults.h"
#include "core/KeyBoardManager.h"
#include "core/Log.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "dictation/DictationState.h"
#include "platform/Platform.h"

const QString KeyHandler::recordHotKeyDown = QStringLiteral("RECORD_HOTKEY_DOWN");
const QString KeyHandler::recordHotKeyUp = QStringLiteral("RECORD_HOTKEY_UP");

namespace {

void writeLine(const char* line)
{
    // Flushes after each line so the message appears at once.
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

// m_context is a plain QObject that only serves as the target of the settings handler's queued
// calls, so calls still queued are dropped once it is destroyed along with the handler.
KeyHandler::KeyHandler(KeyHandlerDelegate& delegate) : m_delegate(delegate), m_context(std::make_unique<QObject>()) {}

KeyHandler::~KeyHandler()
{
    removeMonitors();
}

void KeyHandler::installMonitors()
{
    // A second call does nothing, so there is never more than one pair of monitors and one
    // settings handler.
    if (monitorsInstalled()) {
        return;
    }
    KeyMonitors& monitors = Platform::current().keyMonitors();
    m_globalMonitor = monitors.addGlobalMonitor([this](const KeyEvent& event) { CheckKeyAndProcess(event); });
    m_localMonitor = monitors.addLocalMonitor([this](const KeyEvent& event) { return handleLocalKey(event); });
    grabHotKeys();
    m_settingsHandler =
        UserDefaults::standard().addChangeHandler([context = m_context.get(), this](const QString& key) {
            const QStringList hotKeys{SettingsKeys::micHotKeyBW.name(), SettingsKeys::voiceHotKeyBW.name(),
                                      SettingsKeys::scratchpadHotKeyBW.name(),
                                      SettingsKeys::clipboardHistoryHotKeyBW.name(),
                                      SettingsKeys::shortcutPopupHotKeyBW.name()};
            if (hotKeys.contains(key)) {
                // Settings may be written from any thread; the grabs are changed on this one.
                QMetaObject::invokeMethod(
                    context, [this] { grabHotKeys(); }, Qt::AutoConnection);
            }
        });
}

std::vector<std::uint32_t> KeyHandler::hotKeyValues()
{
    std::vector<std::uint32_t> values;
    for (const quint64 value :
         {Defaults::get(SettingsKeys::micHotKeyBW), Defaults::get(SettingsKeys::voiceHotKeyBW),
          Defaults::get(SettingsKeys::scratchpadHotKeyBW), Defaults::get(SettingsKeys::clipboardHistoryHotKeyBW),
          Defaults::get(SettingsKeys::shortcutPopupHotKeyBW)}) {
        // Zero means the hot key is unset, and values wider than 32 bits are left out rather than
        // truncated. With the clipboard history key unset, four values remain.
        if (value != 0 && value <= 0xFFFFFFFFu) {
            values.push_back(static_cast<std::uint32_t>(value));
        }
    }
    return values;
}

void KeyHandler::grabHotKeys()
{
    // A queued regrab may still arrive after removeMonitors; without monitors or a platform,
    // nothing is grabbed.
    if (!monitorsInstalled() || !Platform::isInstalled()) {
        return;
    }
    // The whole set is passed each time, and an empty set releases every grab, as removeMonitors
    // does. The keys that come back could not be grabbed alone; they are only logged.
    const std::vector<std::uint32_t> failed = Platform::current().keyMonitors().setGrabbedKeys(hotKeyValues());
    for (const std::uint32_t value : failed) {
        LOG_WARNING(QStringLiteral("Hot key %1 also reaches the focused application").arg(value, 0, 16));
    }
}

void KeyHandler::removeMonitors()
{
    // An id of 0 means no handler is registered.
    if (m_settingsHandler != 0) {
        UserDefaults::standard().removeChangeHandler(m_settingsHandler);
        m_settingsHandler = 0;
    }
    if (Platform::isInstalled()) {
        KeyMonitors& monitors = Platform::current().keyMonitors();
        if (monitorsInstalled()) {
            monitors.setGrabbedKeys({});
        }
        if (m_globalMonitor) {
            monitors.removeMonitor(*m_globalMonitor);
        }
        if (m_localMonitor) {
            monitors.removeMonitor(*m_localMonitor);
        }
    }
    m_globalMonitor.reset();
    m_localMonitor.reset();
    // Without monitors no release is seen: a key held now is no longer ours to wait for.
    m_heldRecordKey.reset();
}

bool KeyHandler::monitorsInstalled() const
{
    return m_globalMonitor.has_value() || m_localMonitor.has_value();
}

bool KeyHandler::handleLocalKey(const KeyEvent& event)
{
    // The flag is cleared before and after the call, so only a Tab or Shift-Tab seen in this very
    // event decides whether the local event is consumed.
    m_navKeyPressed = false;
    CheckKeyAndProcess(event);
    if (!m_navKeyPressed) {
        return false;
    }
    m_navKeyPressed = false;
    // While the scratch pad is open, Tab walks its fields and must not type into it. Otherwise it is the
    // window's own: it moves the focus from field to field, in the sheets and the preferences alike.
    return DictationState::scratchPadOpen;
}

bool KeyHandler::CheckKeyAndProcess(const KeyEvent& event)
{
    const quint64 value = event.value;
    const bool down = event.kind == KeyEvent::Kind::Down;

    // Navigation keys are checked before the hot keys. While the pad is open they act only on an
    // unrepeated press, Tab moving to the next field and Shift-Tab to the previous one; releases
    // and repeats do nothing. They return at once, so a hot key bound to Tab cannot fire then.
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
    const bool heldRecordKeyUp = !down && m_heldRecordKey == value;
    // The release of the key that started recording is reported even if the record setting has
    // changed since the press. A release of another key that still matches the setting is reported
    // too.
    if (heldRecordKeyUp || KeyBoardManager::matches(value, Defaults::get(SettingsKeys::micHotKeyBW))) {
        LOG_DEBUG(QStringLiteral("Hot Key detected"));
        if (!event.isRepeat) {
            if (down) {
                m_heldRecordKey = value;
            } else {
                m_heldRecordKey.reset();
            }
            // Scheduler time in seconds, rounded to milliseconds: 12.3456 s becomes 12346.
            const qint64 now = std::llround(Platform::current().scheduler().now() * 1000.0);
            // isDictating is read before the delegate acts, so the delegate sees the state from
            // just before the key.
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
    // Reports whether the key was Tab or Shift-Tab, whether or not the scratch pad acted on it.
    return value == tabKeyBW || value == shiftTabKeyBW;
}
