#include <gtest/gtest.h>

#include "LogCapture.h"
#include "core/KeyBoardManager.h"

namespace {

struct Row
{
    const char* name;
    quint64 value;
};

constexpr Row kTable[] = {
    {"F2", 0x800078},        {"F3", 0x800063},       {"F4", 0x800076},          {"F5", 0x800060},
    {"F6", 0x800061},        {"F7", 0x800062},       {"F8", 0x800064},          {"F9", 0x800065},
    {"F10", 0x80006D},       {"F11", 0x800067},      {"SHIFT+F2", 0x820078},    {"SHIFT+F3", 0x820063},
    {"SHIFT+F4", 0x820076},  {"SHIFT+F5", 0x820060}, {"SHIFT+F6", 0x820061},    {"SHIFT+F7", 0x820062},
    {"SHIFT+F8", 0x820064},  {"SHIFT+F9", 0x820065}, {"SHIFT+F10", 0x82006D},   {"SHIFT+F11", 0x820067},
    {"CTRL+HOME", 0x840073}, {"CTRL+END", 0x840077}, {"CTRL+PAGEUP", 0x840074}, {"CTRL+PAGEDOWN", 0x840079},
};

TEST(KeyBoardManagerTest, TheTableInOrderConvertsBothWays)
{
    const QStringList names = KeyBoardManager::hotKeyNames();
    ASSERT_EQ(names.size(), 24);
    for (int i = 0; i < 24; ++i) {
        const QString name = QString::fromLatin1(kTable[i].name);
        SCOPED_TRACE(kTable[i].name);
        EXPECT_EQ(names[i], name);
        EXPECT_EQ(KeyBoardManager::hotKeys()[i].value, kTable[i].value);
        EXPECT_EQ(KeyBoardManager::getHotKeyCodes(name), kTable[i].value);
        EXPECT_EQ(KeyBoardManager::getHotKeyNames(kTable[i].value), name);
    }
}

TEST(KeyBoardManagerTest, UnknownNamesAndValuesGiveNothingAndAreLogged)
{
    const quint64 commandFlag = 0x100000;
    LogCapture capture;
    for (const char* name : {"f2", "", "F12", "SHIFT+F1", " F2"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(KeyBoardManager::getHotKeyCodes(QString::fromLatin1(name)), 0u);
    }
    for (const quint64 value : {quint64{0}, quint64{0x78}, quint64{0x800078} | commandFlag, quint64{0x860078}}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(KeyBoardManager::getHotKeyNames(value), QString());
    }
    EXPECT_EQ(capture.messages(), QStringList(9, QStringLiteral("No hotkey match")));
}

TEST(KeyBoardManagerTest, TheMatcherNeverMatchesAnUnsetHotKey)
{
    struct Case
    {
        quint64 event;
        quint64 hotKey;
        bool matches;
    };
    const Case cases[] = {
        {0x800078, 0x800078, true},
        {0x820078, 0x800078, false},
        {0x0, 0x0, false}, // the plain "A" key against an unset hot key
        {0x800078, 0x0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyBoardManager::matches(c.event, c.hotKey), c.matches) << c.event << " " << c.hotKey;
    }
}

} // namespace
