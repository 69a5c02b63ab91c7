/*
 * Tests the advanced preferences tab. Each test seeds Defaults, builds a fresh tab with load(),
 * finds its widgets by object name and drives them by typing, choosing or clicking. It then checks
 * the stored settings, the posted notifications, and the toasts and alerts recorded by the
 * PreferencesTest fixture. Covered: loading without side effects, validation of buffer size and
 * transfer delay, parsing of the voice shortcut timeout, how the paste mode and direct text
 * interact, the switches and their announcements, and the 24-hour expiry of debug logging, driven
 * by the fixture's clock.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <functional>
#include <memory>

#include "LogCapture.h"
#include "PreferencesTestSupport.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "preferences/PreferenceControllerAdvanced.h"

namespace {

class PreferenceControllerAdvancedTest : public PreferencesTest
{
protected:
    // Each call replaces the previous tab, so a reload reflects the current Defaults;
    // loadViewIfNeeded builds the widgets that child() searches for.
    PreferenceControllerAdvanced& load()
    {
        m_tab = std::make_unique<PreferenceControllerAdvanced>();
        m_tab->loadViewIfNeeded();
        return *m_tab;
    }
    // Finds a descendant of the tab by object name; the helpers below name the controls used most
    // often.
    template <typename T> T* child(const char* name) { return m_tab->findChild<T*>(QString::fromLatin1(name)); }
    QCheckBox* box(const char* name) { return child<QCheckBox>(name); }
    QComboBox* bufferSize() { return child<QComboBox>("bufferSizeComboBox"); }
    QComboBox* pasteMode() { return child<QComboBox>("listPasteMode"); }
    QComboBox* logLevel() { return child<QComboBox>("loggingLevelOutlet"); }
    QLineEdit* delay() { return child<QLineEdit>("transferTextDelay"); }

    std::unique_ptr<PreferenceControllerAdvanced> m_tab;
};

TEST_F(PreferenceControllerAdvancedTest, LoadingShowsTheStoredValuesAndStoresNothing)
{
    Defaults::set(SettingsKeys::scTimeoutValue, 4);
    Defaults::set(SettingsKeys::bufferSize, 8000);
    Defaults::set(SettingsKeys::quillmarshkeys, true);
    Defaults::set(SettingsKeys::useWebsockets, false);
    Defaults::set(SettingsKeys::pollForLastTarget, true);
    Defaults::set(SettingsKeys::useDirectText, true);
    Defaults::set(SettingsKeys::transferTextDelay, 1.5);
    Defaults::set(SettingsKeys::useNewUI, true);
    Defaults::set(SettingsKeys::loggingLevel, LoggingLevel::debug);
    // Snapshot taken before load, so the comparison after it proves that loading alone stores
    // nothing.
    const QVariantMap before = storedSettings();

    load();
    EXPECT_EQ(child<QComboBox>("scTimeoutValue")->currentText(), QStringLiteral("4s"));
    EXPECT_EQ(bufferSize()->currentText(), QStringLiteral("8000"));
    EXPECT_FALSE(bufferSize()->isEnabled());
    EXPECT_TRUE(box("useQuillmarshBtnsSwitch")->isChecked());
    EXPECT_TRUE(box("enableClipboardHistorySwitch")->isChecked());
    EXPECT_FALSE(box("useWebsocketsSwitch")->isChecked());
    EXPECT_TRUE(box("lastTargetPollOutlet")->isChecked());
    EXPECT_TRUE(box("directTextOutlet")->isChecked());
    EXPECT_FALSE(box("useNewUI")->isChecked());
    // A stored 1.5 seconds shows as 1500 milliseconds, and that text is also kept as the original
    // value.
    EXPECT_EQ(delay()->text(), QStringLiteral("1500"));
    EXPECT_EQ(m_tab->transferTextDelayOrgValue(), QStringLiteral("1500"));
    EXPECT_EQ(pasteMode()->currentText(), QStringLiteral("Normal"));
    // Only two logging levels are offered.
    EXPECT_EQ(logLevel()->count(), 2);
    EXPECT_EQ(logLevel()->currentText(), QStringLiteral("debug"));

    EXPECT_EQ(storedSettings(), before);
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_TRUE(dialogs().toasts.isEmpty());
    EXPECT_TRUE(dialogs().alerts.isEmpty());
}

TEST_F(PreferenceControllerAdvancedTest, DirectTextCanBeChosenWheneverThePasteIsNotTheRemoteDesktopOne)
{
    // Pairs of stored transferMode and whether direct text is enabled; only mode 2 shows the RDP
    // paste and disables it.
    const std::pair<int, bool> cases[] = {{1, true}, {2, false}, {7, true}};
    for (const auto& [transferMode, enabled] : cases) {
        SCOPED_TRACE(transferMode);
        Defaults::set(SettingsKeys::transferMode, transferMode);
        load();
        EXPECT_EQ(box("directTextOutlet")->isEnabled(), enabled);
        EXPECT_EQ(pasteMode()->currentText(),
                  transferMode == 2 ? QStringLiteral("Microsoft RDP Compatible") : QStringLiteral("Normal"));
    }
}

TEST_F(PreferenceControllerAdvancedTest, TheBufferSizeCanBeChangedOnlyWhileAudioDebuggingIsOn)
{
    Defaults::set(SettingsKeys::audioDebugging, true);
    load();
    EXPECT_TRUE(bufferSize()->isEnabled());
}

TEST_F(PreferenceControllerAdvancedTest, BufferSizesAreStoredAndAnnouncedOrRefused)
{
    struct Case
    {
        const char* typed;
        std::optional<int> stored; // none: refused
    };
    // Empty or non-numeric text stores 16000 instead of being refused, while negative numbers and
    // zero are refused.
    const Case cases[] = {
        {"8000", 8000},           {"320", 320},          {"320000", 320000},
        {"16000", 16000},         {"", 16000},           {"abc", 16000},
        {"8001", std::nullopt},   {"318", std::nullopt}, {"320002", std::nullopt},
        {"-16000", std::nullopt}, {"0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Settings, dialogs and posts are reset for every case, so each one starts from a stored
        // 3200.
        UserDefaults::resetForTests();
        dialogs().reset();
        posted.clear();
        Defaults::set(SettingsKeys::audioDebugging, true);
        Defaults::set(SettingsKeys::bufferSize, 3200);
        load();

        typeAndReturn(bufferSize()->lineEdit(), QString::fromLatin1(c.typed));

        if (c.stored) {
            EXPECT_EQ(Defaults::get(SettingsKeys::bufferSize), *c.stored);
            EXPECT_EQ(postedNames(), QStringList{NotificationNames::bufferSizeChanged});
            EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Buffer Size Updated")});
            EXPECT_TRUE(dialogs().alerts.isEmpty());
        } else {
            // A refusal leaves 3200 both stored and shown, with one alert and no announcement.
            EXPECT_EQ(Defaults::get(SettingsKeys::bufferSize), 3200);
            EXPECT_EQ(bufferSize()->currentText(), QStringLiteral("3200"));
            EXPECT_EQ(alertTitles(), QStringList{QStringLiteral("Invalid Value")});
            EXPECT_TRUE(posted.isEmpty());
            EXPECT_TRUE(dialogs().toasts.isEmpty());
        }
    }
}

TEST_F(PreferenceControllerAdvancedTest, TheVoiceShortcutTimeIsTheFirstDigit)
{
    // Only the first character counts: "12s" gives 1, and "s5" and the empty string fall back to
    // 3.
    const std::pair<const char*, int> cases[] = {{"5s", 5}, {"12s", 1}, {"0s", 0}, {"s5", 3}, {"", 3}, {"٣s", 3}};
    for (const auto& [text, seconds] : cases) {
        EXPECT_EQ(PreferenceControllerAdvanced::convertVCTimeoutToInt(QString::fromUtf8(text)), seconds) << text;
    }
    load();
    choose(child<QComboBox>("scTimeoutValue"), QStringLiteral("7s"));
    EXPECT_EQ(Defaults::get(SettingsKeys::scTimeoutValue), 7);
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Voice Shortcut Timeout Updated")});
}

TEST_F(PreferenceControllerAdvancedTest, TheRemoteDesktopPasteTurnsDirectTextOffAndTheNormalOneLetsItBeChosen)
{
    Defaults::set(SettingsKeys::useDirectText, true);
    load();
    // Choosing the RDP paste alerts once, turns direct text off both in storage and on screen,
    // stores mode 2, posts RDPModeChanged and shows a 3-second toast.
    choose(pasteMode(), QStringLiteral("Microsoft RDP Compatible"));
    ASSERT_EQ(dialogs().alerts.size(), 1);
    EXPECT_EQ(dialogs().alerts[0].title, QStringLiteral("Information"));
    EXPECT_EQ(dialogs().alerts[0].message, QStringLiteral("You are enabling RDP Compatibilty mode. If you do NOT have "
                                                          "Microsoft Remote Desktop installed, please install it"));
    EXPECT_FALSE(Defaults::get(SettingsKeys::useDirectText));
    EXPECT_FALSE(box("directTextOutlet")->isChecked());
    EXPECT_FALSE(box("directTextOutlet")->isEnabled());
    EXPECT_EQ(Defaults::get(SettingsKeys::transferMode), 2);
    EXPECT_EQ(postedNames(), QStringList{NotificationNames::RDPModeChanged});
    ASSERT_EQ(dialogs().toasts.size(), 1);
    EXPECT_EQ(dialogs().toasts[0].transient.text, QStringLiteral("Transfer Mode Updated"));
    EXPECT_EQ(dialogs().toasts[0].transient.seconds, 3);

    // Back to Normal, direct text can be chosen again but stays off; the mode is stored as 1 and
    // announced again, making two posts, with no second alert.
    choose(pasteMode(), QStringLiteral("Normal"));
    EXPECT_TRUE(box("directTextOutlet")->isEnabled());
    EXPECT_FALSE(box("directTextOutlet")->isChecked());
    EXPECT_FALSE(Defaults::get(SettingsKeys::useDirectText));
    EXPECT_EQ(Defaults::get(SettingsKeys::transferMode), 1);
    EXPECT_EQ(posted.size(), 2);
    EXPECT_EQ(dialogs().alerts.size(), 1);
}

// Each switch stores what it shows and says so; in a phone mode the main window hears of the changes it must act on.
TEST_F(PreferenceControllerAdvancedTest, SwitchesStoreTheirSettingAndAnnounceWhatTheMainWindowMustKnow)
{
    struct Case
    {
        const char* box;
        const DefaultsKey<bool>* key;
        const char* toast;
        std::optional<QString> postedInAPhoneMode;
    };
    // Only the websockets switch announces anything, and only in phone modes.
    const Case cases[] = {
        {"useQuillmarshBtnsSwitch", &SettingsKeys::quillmarshkeys, "Button Mapping Updated", std::nullopt},
        {"useWebsocketsSwitch", &SettingsKeys::useWebsockets, "Websockets Mode Updated",
         NotificationNames::wmConnectionTypeChange},
        {"enableClipboardHistorySwitch", &SettingsKeys::enableClipboardHistory, "Clipboard History Updated",
         std::nullopt},
        {"lastTargetPollOutlet", &SettingsKeys::pollForLastTarget, "Last Target Polling Updated", std::nullopt},
        // The phone road follows the setting itself (and holds its renewal back while a dictation is followed).
        {"directTextOutlet", &SettingsKeys::useDirectText, "DirectText Mode Updated", std::nullopt},
    };
    for (const Case& c : cases) {
        // Every dictation mode is tried; localWebsockets is the one that is not a phone mode.
        for (DictationModes mode : DictationEnums::allDictationModes) {
            SCOPED_TRACE(std::string(c.box) + " in mode " + std::to_string(rawValue(mode)));
            UserDefaults::resetForTests();
            dialogs().reset();
            posted.clear();
            Defaults::set(SettingsKeys::dictationMode, mode);
            load();
            QCheckBox* control = box(c.box);
            const bool before = Defaults::get(*c.key);

            // Two clicks flip the setting and restore it, so exactly two toasts, and in a phone
            // mode two posts, are expected.
            control->click();
            EXPECT_EQ(Defaults::get(*c.key), !before);
            control->click();
            EXPECT_EQ(Defaults::get(*c.key), before);

            EXPECT_EQ(toastTexts(), QStringList(2, QString::fromLatin1(c.toast)));
            const bool phone = mode != DictationModes::localWebsockets;
            if (phone && c.postedInAPhoneMode) {
                EXPECT_EQ(postedNames(), QStringList(2, *c.postedInAPhoneMode));
            } else {
                EXPECT_TRUE(posted.isEmpty());
            }
        }
    }
}

TEST_F(PreferenceControllerAdvancedTest, AnnouncementsCarryWhatTheMainWindowReads)
{
    Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessHttp);
    load();
    std::optional<bool> useWebsocketsWhenAnnounced;
    // The observer records the stored setting at the moment the notification arrives.
    const NotificationCenter::ObserverToken token = NotificationCenter::shared().addObserver(
        NotificationNames::wmConnectionTypeChange, nullptr,
        [&](const Notification&) { useWebsocketsWhenAnnounced = Defaults::get(SettingsKeys::useWebsockets); });
    box("useWebsocketsSwitch")->click();
    // Removed before the test ends so the observer never touches the local optional after it is
    // gone.
    NotificationCenter::shared().removeObserver(token);
    // The announcement goes out before the switch is stored, so the main window re-registers with the connection
    // type it reads then: the old one.
    EXPECT_EQ(useWebsocketsWhenAnnounced, true);
}

TEST_F(PreferenceControllerAdvancedTest, SwitchingTheClipboardHistoryOffEmptiesIt)
{
    // A stored history is emptied when the switch goes off; switching it back on leaves a history
    // set in between untouched.
    UserDefaults::standard().set(SettingsKeys::clipboardHistory.name(), QStringList{QStringLiteral("kept text")});
    load();
    box("enableClipboardHistorySwitch")->click();
    EXPECT_FALSE(Defaults::get(SettingsKeys::enableClipboardHistory));
    EXPECT_EQ(UserDefaults::standard().stringList(QStringLiteral("clipboardHistory")), QStringList());

    UserDefaults::standard().set(SettingsKeys::clipboardHistory.name(), QStringList{QStringLiteral("new text")});
    box("enableClipboardHistorySwitch")->click();
    EXPECT_EQ(UserDefaults::standard().stringList(QStringLiteral("clipboardHistory")),
              QStringList{QStringLiteral("new text")});
}

TEST_F(PreferenceControllerAdvancedTest, TransferDelaysAreStoredOrRefused)
{
    struct Case
    {
        const char* typed;
        std::optional<double> stored; // none: refused
    };
    // Milliseconds typed are stored as seconds; 250 to 3000 is accepted, so 1001 becomes 1.001,
    // while empty or out-of-range text is refused.
    const Case cases[] = {{"250", 0.25},          {"3000", 3.0},      {"1001", 1.001},           {"249", std::nullopt},
                          {"3001", std::nullopt}, {"", std::nullopt}, {"99999999", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        UserDefaults::resetForTests();
        dialogs().reset();
        Defaults::set(SettingsKeys::transferTextDelay, 0.5);
        load();

        typeAndReturn(delay(), QString::fromLatin1(c.typed));

        if (c.stored) {
            EXPECT_EQ(Defaults::get(SettingsKeys::transferTextDelay), *c.stored);
            EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Transfer Text Delay Updated")});
            // The original value follows the last accepted text.
            EXPECT_EQ(m_tab->transferTextDelayOrgValue(), QString::fromLatin1(c.typed));
        } else {
            ASSERT_EQ(dialogs().alerts.size(), 1);
            EXPECT_EQ(dialogs().alerts[0].title, QStringLiteral("Invalid Value"));
            EXPECT_EQ(dialogs().alerts[0].message, QStringLiteral("Transfer Delay must be between 250 and 3000"));
            // On refusal the field shows the stored 0.5 seconds again as "500".
            EXPECT_EQ(delay()->text(), QStringLiteral("500"));
            EXPECT_EQ(Defaults::get(SettingsKeys::transferTextDelay), 0.5);
            EXPECT_TRUE(dialogs().toasts.isEmpty());
        }
    }
}

TEST_F(PreferenceControllerAdvancedTest, TheSameDelayAgainStoresNothing)
{
    Defaults::set(SettingsKeys::transferTextDelay, 0.5);
    load();
    const QVariantMap before = storedSettings();
    // Typing the stored value again writes nothing and shows no dialog.
    typeAndReturn(delay(), QStringLiteral("500"));
    EXPECT_EQ(storedSettings(), before);
    EXPECT_TRUE(dialogs().toasts.isEmpty());
    EXPECT_TRUE(dialogs().alerts.isEmpty());
}

TEST_F(PreferenceControllerAdvancedTest, TheDelayFieldTakesOnlyDigits)
{
    Defaults::set(SettingsKeys::transferTextDelay, 0.5);
    load();
    delay()->selectAll();
    // The field drops the 'x', and the tab's delay value matches the shown text.
    QTest::keyClicks(delay(), QStringLiteral("12x3"));
    EXPECT_EQ(delay()->text(), QStringLiteral("123"));
    EXPECT_EQ(m_tab->transferTextDelayVal(), QStringLiteral("123"));
}

// Every delay the field accepts shows as entered when the tab loads again, although many of them times 1000 fall
// just below the whole number in floating point.
TEST_F(PreferenceControllerAdvancedTest, EveryAcceptedDelayShowsAsEnteredAfterStoring)
{
    load();
    // Every accepted millisecond value is stored as seconds and reloaded; the fatal assertion
    // stops at the first mismatch instead of reporting thousands.
    for (int milliseconds = PreferenceControllerAdvanced::minimumTransferDelay;
         milliseconds <= PreferenceControllerAdvanced::maximumTransferDelay; ++milliseconds) {
        Defaults::set(SettingsKeys::transferTextDelay, milliseconds / 1000.0);
        m_tab->loadSettings();
        ASSERT_EQ(delay()->text(), QString::number(milliseconds));
    }
}

TEST_F(PreferenceControllerAdvancedTest, TheVoiceShortcutAndButtonControlsAreForTheLocalModeOnly)
{
    for (DictationModes mode : DictationEnums::allDictationModes) {
        SCOPED_TRACE(rawValue(mode));
        Defaults::set(SettingsKeys::dictationMode, mode);
        load();
        // Shown before the check and hidden after, once for each mode.
        m_tab->show();
        const bool local = mode == DictationModes::localWebsockets;
        EXPECT_EQ(child<QComboBox>("scTimeoutValue")->isEnabled(), local);
        EXPECT_EQ(box("useQuillmarshBtnsSwitch")->isEnabled(), local);
        m_tab->hide();
    }
}

TEST_F(PreferenceControllerAdvancedTest, DebugLoggingIsStampedAndExplained)
{
    LogCapture capture(LogLevel::Info);
    load();
    // A fixed clock lets the stored stamp be compared exactly.
    clock().setNow(1'800'000'000.0);
    std::optional<double> stampedBeforeAlert;
    // Reads the stored date while the alert is up, proving the stamp is written before the alert
    // appears.
    dialogs().onAlert = [&](const FakeDialogs::Alert&) {
        stampedBeforeAlert = Defaults::get(SettingsKeys::debugEnabledDate);
    };

    choose(logLevel(), QStringLiteral("debug"));
    EXPECT_EQ(Defaults::get(SettingsKeys::loggingLevel), LoggingLevel::debug);
    EXPECT_EQ(log().outputLevel(), LogLevel::Debug);
    EXPECT_EQ(stampedBeforeAlert, 1'800'000'000.0);
    ASSERT_EQ(dialogs().alerts.size(), 1);
    EXPECT_EQ(dialogs().alerts[0].title, QStringLiteral("Debug Logging Enabled"));
    EXPECT_EQ(dialogs().alerts[0].message,
              QStringLiteral("Debug logging has been enabled and will automatically disable in 24 hours. \nWarning: "
                             "Dictated text will be captured in debug mode and saved in the logfile"));
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Log Level Updated")});

    choose(logLevel(), QStringLiteral("info"));
    EXPECT_EQ(Defaults::get(SettingsKeys::loggingLevel), LoggingLevel::info);
    EXPECT_EQ(log().outputLevel(), LogLevel::Info);
    EXPECT_EQ(dialogs().alerts.size(), 1);
    EXPECT_EQ(toastTexts(), QStringList(2, QStringLiteral("Log Level Updated")));
    // Leaving debug disarms the expiry.
    EXPECT_FALSE(DebugLoggingExpiry::shared().isArmed());
}

// Debug lines may hold dictated text and logs are uploaded: the promised day is kept while the program runs.
TEST_F(PreferenceControllerAdvancedTest, DebugLoggingEndsADayAfterItWasSwitchedOn)
{
    LogCapture capture(LogLevel::Info);
    load();
    choose(logLevel(), QStringLiteral("debug"));

    // Chosen again 12 hours in, the day restarts: 23 more hours (35 in all) still show debug, and
    // one more hour reverts to info.
    clock().advance(12 * 3600.0);
    // Switched on again: the day counts from now.
    choose(logLevel(), QStringLiteral("debug"));
    clock().advance(23 * 3600.0);
    EXPECT_EQ(Defaults::get(SettingsKeys::loggingLevel), LoggingLevel::debug);
    EXPECT_EQ(log().outputLevel(), LogLevel::Debug);

    clock().advance(3600.0);
    EXPECT_EQ(Defaults::get(SettingsKeys::loggingLevel), LoggingLevel::info);
    EXPECT_EQ(log().outputLevel(), LogLevel::Info);
    EXPECT_TRUE(capture.messages().contains(
        QStringLiteral("Debug logging was on for more than 24 hours. Reverting back to info log level")));
    EXPECT_FALSE(DebugLoggingExpiry::shared().isArmed());
}

TEST_F(PreferenceControllerAdvancedTest, AtStartADebugLevelFromAnEarlierRunGetsTheRestOfItsDay)
{
    LogCapture capture(LogLevel::Debug);
    Defaults::set(SettingsKeys::loggingLevel, LoggingLevel::debug);
    // Debug was stamped 20 hours ago, so arming leaves 4 hours: one second before that still shows
    // debug, and at exactly 4 hours the level is back to info.
    Defaults::set(SettingsKeys::debugEnabledDate, clock().now() - 20 * 3600.0);
    DebugLoggingExpiry::shared().arm();
    EXPECT_TRUE(DebugLoggingExpiry::shared().isArmed());

    clock().advance(4 * 3600.0 - 1.0);
    EXPECT_EQ(Defaults::get(SettingsKeys::loggingLevel), LoggingLevel::debug);
    clock().advance(1.0);
    EXPECT_EQ(Defaults::get(SettingsKeys::loggingLevel), LoggingLevel::info);
    EXPECT_EQ(log().outputLevel(), LogLevel::Info);
}

} // namespace
