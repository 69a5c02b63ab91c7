/*
 * Checks the hot-key preferences tab, whose five combos, named in kCombos, each show and set one
 * stored key code. show() builds and shows a fresh tab that reads the stored codes, and shown()
 * reads the combos' texts in kCombos order for comparison. A chosen key is stored as the code from
 * KeyBoardManager::getHotKeyCodes. If another combo already shows that key, a Duplicate alert is
 * raised instead and nothing is stored.
 */
#include <QComboBox>
#include <memory>

#include "PreferencesTestSupport.h"
#include "core/Defaults.h"
#include "core/KeyBoardManager.h"
#include "preferences/PreferenceControllerHotKeys.h"

namespace {

// Object names of the five hot-key combos; their order sets the order of the list shown() returns.
const char* const kCombos[] = {"micHotKey", "voiceShortcutKey", "scratchpadKey", "clipboardHistoryKey",
                               "shortcutPopupKey"};

class PreferenceControllerHotKeysTest : public PreferencesTest
{
protected:
    PreferenceControllerHotKeys& show()
    {
        m_tab = std::make_unique<PreferenceControllerHotKeys>();
        m_tab->show();
        return *m_tab;
    }
    QComboBox* combo(const char* name) { return m_tab->findChild<QComboBox*>(QString::fromLatin1(name)); }
    QStringList shown()
    {
        QStringList out;
        for (const char* name : kCombos) {
            out.append(combo(name)->currentText());
        }
        return out;
    }

    std::unique_ptr<PreferenceControllerHotKeys> m_tab;
};

TEST_F(PreferenceControllerHotKeysTest, TheDefaultsShowAndLoadingStoresNothing)
{
    show();
    // The defaults when nothing is stored, in kCombos order: record F2, voice F3, scratchpad F5,
    // clipboard history F6, shortcut popup F4.
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("F2"), QStringLiteral("F3"), QStringLiteral("F5"),
                                    QStringLiteral("F6"), QStringLiteral("F4")}));
    for (const char* name : kCombos) {
        QStringList items;
        for (int i = 0; i < combo(name)->count(); ++i) {
            items.append(combo(name)->itemText(i));
        }
        EXPECT_EQ(items, KeyBoardManager::hotKeyNames()) << name;
        // Keys can only be picked from the list, never typed.
        EXPECT_FALSE(combo(name)->isEditable()) << name;
    }
    EXPECT_TRUE(storedSettings().isEmpty());
    EXPECT_TRUE(dialogs().toasts.isEmpty());
}

TEST_F(PreferenceControllerHotKeysTest, AChosenKeyIsStoredUnlessAnotherHotKeyHasIt)
{
    struct Case
    {
        const char* combo;
        const DefaultsKey<quint64>* key;
        const char* chosen;
        const char* toast; // none: a duplicate
    };
    // For each combo, one free key is stored, and one key that a different combo holds by default
    // is refused. Choosing F2 again on micHotKey, its own key, is no clash, so it still stores and
    // toasts.
    const Case cases[] = {
        {"micHotKey", &SettingsKeys::micHotKeyBW, "SHIFT+F2", "Record Key Updated"},
        {"micHotKey", &SettingsKeys::micHotKeyBW, "F2", "Record Key Updated"},
        {"micHotKey", &SettingsKeys::micHotKeyBW, "F3", nullptr},
        {"voiceShortcutKey", &SettingsKeys::voiceHotKeyBW, "CTRL+END", "Voice Shortcut Key Updated"},
        {"voiceShortcutKey", &SettingsKeys::voiceHotKeyBW, "F4", nullptr},
        {"scratchpadKey", &SettingsKeys::scratchpadHotKeyBW, "F11", "Transfer Text Key Updated"},
        {"scratchpadKey", &SettingsKeys::scratchpadHotKeyBW, "F2", nullptr},
        {"clipboardHistoryKey", &SettingsKeys::clipboardHistoryHotKeyBW, "CTRL+PAGEUP",
         "Clipboard History Popup Key Updated"},
        {"clipboardHistoryKey", &SettingsKeys::clipboardHistoryHotKeyBW, "F5", nullptr},
        {"shortcutPopupKey", &SettingsKeys::shortcutPopupHotKeyBW, "SHIFT+F11", "Shortcut Popup Key Updated"},
        {"shortcutPopupKey", &SettingsKeys::shortcutPopupHotKeyBW, "F6", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.combo) + " " + c.chosen);
        UserDefaults::resetForTests();
        dialogs().reset();
        show();
        const QStringList before = shown();
        // Read before choosing, so a refusal can be shown to leave the read value unchanged.
        const quint64 storedBefore = Defaults::get(*c.key);

        choose(combo(c.combo), QString::fromLatin1(c.chosen));

        if (c.toast) {
            EXPECT_EQ(Defaults::get(*c.key), KeyBoardManager::getHotKeyCodes(QString::fromLatin1(c.chosen)));
            EXPECT_EQ(toastTexts(), QStringList{QString::fromLatin1(c.toast)});
            EXPECT_TRUE(dialogs().alerts.isEmpty());
        } else {
            ASSERT_EQ(dialogs().alerts.size(), 1);
            EXPECT_EQ(dialogs().alerts[0].title, QStringLiteral("Duplicate"));
            EXPECT_EQ(dialogs().alerts[0].message, QStringLiteral("The key you selected is already assigned"));
            EXPECT_EQ(shown(), before);
            // A refusal writes nothing at all, not even the old value, and the combos go back to
            // what they showed before.
            EXPECT_FALSE(Defaults::hasStoredValue(*c.key));
            EXPECT_EQ(Defaults::get(*c.key), storedBefore);
            EXPECT_TRUE(dialogs().toasts.isEmpty());
        }
        EXPECT_TRUE(posted.isEmpty());
    }
}

TEST_F(PreferenceControllerHotKeysTest, StoredValuesWithoutANameShowEmptyAndCountAsOneKey)
{
    // The tab has no key name for the codes 0 and 0x123, so both combos show empty text.
    Defaults::set(SettingsKeys::micHotKeyBW, 0);
    Defaults::set(SettingsKeys::voiceHotKeyBW, 0x123);
    show();
    EXPECT_EQ(combo("micHotKey")->currentText(), QString());
    EXPECT_EQ(combo("voiceShortcutKey")->currentText(), QString());
    // Two empty names count as one key held twice, so empty is a duplicate for micHotKey. F2 and
    // F3 are free because no combo shows them now, and an unknown combo name is never a clash.
    EXPECT_TRUE(m_tab->isDuplicate(QString(), QStringLiteral("micHotKey")));
    EXPECT_FALSE(m_tab->isDuplicate(QStringLiteral("F2"), QStringLiteral("micHotKey")));
    EXPECT_FALSE(m_tab->isDuplicate(QStringLiteral("F3"), QStringLiteral("noSuchKey")));

    // A name back on one of them clears the clash.
    choose(combo("micHotKey"), QStringLiteral("F9"));
    EXPECT_EQ(Defaults::get(SettingsKeys::micHotKeyBW), KeyBoardManager::getHotKeyCodes(QStringLiteral("F9")));
}

TEST_F(PreferenceControllerHotKeysTest, HotKeysCanBeChosenInTheLocalModeOnly)
{
    // show() builds a new tab for each mode, so every tab reads the mode fresh; only
    // localWebsockets enables the combos.
    for (DictationModes mode : DictationEnums::allDictationModes) {
        Defaults::set(SettingsKeys::dictationMode, mode);
        show();
        for (const char* name : kCombos) {
            EXPECT_EQ(combo(name)->isEnabled(), mode == DictationModes::localWebsockets) << name << rawValue(mode);
        }
    }
}

} // namespace
