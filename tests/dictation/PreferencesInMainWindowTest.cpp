/*
 * Checks that changes made in the preference panes reach a main window that is already loaded. A
 * hot key chosen in the hot-key pane takes over at the next key press. Choosing the phone in the
 * general pane removes the global key monitors and asks for one re-registration, and choosing the
 * microphone again restores them and deregisters once.
 */
#include <QComboBox>
#include <QRadioButton>
#include <memory>

#include "MicViewControllerTestFixture.h"
#include "core/KeyBoardManager.h"
#include "preferences/PreferenceControllerGeneral.h"
#include "preferences/PreferenceControllerHotKeys.h"

namespace {

// What the preferences change reaches the running main window: a hot key at the next key press, and a change of who
// records through the main window's own observers.
class PreferencesInMainWindowTest : public MicViewControllerTest
{
protected:
    static void choose(QComboBox* combo, const QString& text)
    {
        // Picks the entry by its visible text. ASSERT_GE ends the helper if the entry is absent.
        const int index = combo->findText(text);
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so the
        // helper emits it itself.
        emit combo->activated(index);
    }
};

TEST_F(PreferencesInMainWindowTest, ANewRecordKeyWorksAtTheNextKeyPress)
{
    setBehaviour(RecordingBehaviour::toggle);
    load();
    PreferenceControllerHotKeys hotKeys;
    hotKeys.show();
    choose(hotKeys.findChild<QComboBox*>(QStringLiteral("micHotKey")), QStringLiteral("SHIFT+F2"));

    const auto oldKey = static_cast<std::uint32_t>(KeyBoardManager::getHotKeyCodes(QStringLiteral("F2")));
    keys().typeInOtherApplication(FakeKeyMonitors::down(oldKey));
    settle();
    // The old key F2 no longer starts a dictation once SHIFT+F2 is chosen.
    EXPECT_FALSE(window().dictating());

    const auto newKey = static_cast<std::uint32_t>(KeyBoardManager::getHotKeyCodes(QStringLiteral("SHIFT+F2")));
    keys().typeInOtherApplication(FakeKeyMonitors::down(newKey));
    settle();
    EXPECT_TRUE(recording());
}

TEST_F(PreferencesInMainWindowTest, TheMainWindowFollowsTheRadiosToThePhoneAndBack)
{
    load();
    // The count is kept so the test can check that the return to the microphone restores exactly
    // as many monitors.
    const int monitors = keys().globalMonitorCount();
    ASSERT_GT(monitors, 0);
    PreferenceControllerGeneral general({[] { return std::optional<QStringList>(QStringList()); }, {}});
    general.loadViewIfNeeded();

    general.findChild<QRadioButton*>(QStringLiteral("smartPhoneRadio"))->click();
    EXPECT_EQ(keys().globalMonitorCount(), 0);
    EXPECT_EQ(m_hooks.reRegistrations.count(MainWindowHooks::ReRegistration::recordingModeChange), 1);

    general.findChild<QRadioButton*>(QStringLiteral("microphoneRadio"))->click();
    EXPECT_EQ(keys().globalMonitorCount(), monitors);
    EXPECT_EQ(m_hooks.deregistrations, 1);
}

} // namespace
