/*
 * Builds the table of the 24 selectable hot keys once and translates between their display names
 * and stored values by scanning it in order. Each value ORs the function-key flag, optional
 * modifier flags and a key code. hotKeys() owns the table, and hotKeyNames() derives its name list
 * from it; both are function-local statics built on first use.
 */
#include "core/KeyBoardManager.h"

#include "core/Log.h"

namespace {

// Plain keys come first, then their SHIFT+ forms in the same order, then the four CTRL navigation
// keys.
QList<KeyBoardManager::HotKey> makeHotKeys()
{
    constexpr quint64 fn = KeyBoardManager::functionKeyFlag;
    constexpr quint64 shift = KeyBoardManager::shiftKeyFlag;
    constexpr quint64 control = KeyBoardManager::controlKeyFlag;
    // Virtual key codes of F2..F11 and of the navigation keys.
    struct Code
    {
        const char* name;
        quint64 code;
    };
    constexpr Code functionKeys[] = {{"F2", 0x78}, {"F3", 0x63}, {"F4", 0x76}, {"F5", 0x60},  {"F6", 0x61},
                                     {"F7", 0x62}, {"F8", 0x64}, {"F9", 0x65}, {"F10", 0x6D}, {"F11", 0x67}};
    QList<KeyBoardManager::HotKey> keys;
    for (const Code& key : functionKeys) {
        // For example, F2 becomes 0x800000 | 0x78 = 0x800078.
        keys.append({QString::fromLatin1(key.name), fn | key.code});
    }
    for (const Code& key : functionKeys) {
        // For example, SHIFT+F2 becomes 0x800000 | 0x20000 | 0x78 = 0x820078.
        keys.append({QStringLiteral("SHIFT+") + QString::fromLatin1(key.name), fn | shift | key.code});
    }
    keys.append({QStringLiteral("CTRL+HOME"), fn | control | 0x73});
    keys.append({QStringLiteral("CTRL+END"), fn | control | 0x77});
    keys.append({QStringLiteral("CTRL+PAGEUP"), fn | control | 0x74});
    keys.append({QStringLiteral("CTRL+PAGEDOWN"), fn | control | 0x79});
    return keys;
}

} // namespace

const QList<KeyBoardManager::HotKey>& KeyBoardManager::hotKeys()
{
    // The language guarantees this is built once, even when the first calls race.
    static const QList<HotKey> keys = makeHotKeys();
    return keys;
}

const QStringList& KeyBoardManager::hotKeyNames()
{
    // Copied once from hotKeys(), so index i in both lists names the same key.
    static const QStringList names = [] {
        QStringList out;
        for (const HotKey& key : hotKeys()) {
            out.append(key.name);
        }
        return out;
    }();
    return names;
}

QString KeyBoardManager::getHotKeyNames(quint64 keyCode)
{
    // Every value in the table is distinct, so the first match is the only one.
    for (const HotKey& key : hotKeys()) {
        if (key.value == keyCode) {
            return key.name;
        }
    }
    LOG_DEBUG(QStringLiteral("No hotkey match"));
    return QStringLiteral("");
}

quint64 KeyBoardManager::getHotKeyCodes(const QString& keyName)
{
    for (const HotKey& key : hotKeys()) {
        if (key.name == keyName) {
            return key.value;
        }
    }
    LOG_DEBUG(QStringLiteral("No hotkey match"));
    // 0 stands for "none", which matches() never accepts.
    return 0;
}
