#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The keyboard hot keys a user may choose: their names as the preferences show them, and the values the hot-key
// settings store (modifier flags OR virtual key code). All members are static and safe from any thread.
class KeyBoardManager
{
public:
    struct HotKey
    {
        QString name;
        quint64 value;
    };

    static constexpr quint64 functionKeyFlag = 0x800000;
    static constexpr quint64 shiftKeyFlag = 0x20000;
    static constexpr quint64 controlKeyFlag = 0x40000;

    KeyBoardManager() = delete;

    // The 24 hot keys in the order the preferences offer them.
    static const QList<HotKey>& hotKeys();
    static const QStringList& hotKeyNames();

    // Value -> name; "" for a value outside the table (logged at debug level as "No hotkey match").
    static QString getHotKeyNames(quint64 keyCode);
    // Name -> value, exact and case-sensitive; 0 for a name outside the table (logged likewise).
    static quint64 getHotKeyCodes(const QString& keyName);

    // Whether a key event's value is the given hot key. A hot key of 0 stands for "none" and matches nothing, so an
    // unset or unknown hot key never turns a plain key into a hot key.
    static bool matches(quint64 eventKeyValue, quint64 hotKey) { return hotKey != 0 && eventKeyValue == hotKey; }
};
