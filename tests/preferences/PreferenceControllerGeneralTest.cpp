/*
 * Drives the General preferences tab through its widgets and checks both what it shows and what it
 * writes back. Each test seeds stored settings with Defaults::set and the fake input devices, then
 * calls load(), which builds a fresh tab over those devices and loads its view; widgets are then
 * found by object name. Results are read from three records the fixture keeps: the stored
 * settings, the posted notifications, and the fake dialogs' toasts and alerts. Loops reset the
 * stored settings and the posted list for each case, because load() replaces the tab but not those
 * records.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <memory>

#include "PreferencesTestSupport.h"
#include "core/Defaults.h"
#include "preferences/PreferenceControllerGeneral.h"

namespace {

class PreferenceControllerGeneralTest : public PreferencesTest
{
protected:
    PreferenceControllerGeneral& load()
    {
        // Replaces any earlier tab, so a loop can load again; cases set the devices and settings
        // before calling this, since their checks run right after loading.
        m_tab = std::make_unique<PreferenceControllerGeneral>(inputs.access());
        m_tab->loadViewIfNeeded();
        return *m_tab;
    }
    template <typename T> T* child(const char* name) { return m_tab->findChild<T*>(QString::fromLatin1(name)); }
    QRadioButton* microphoneRadio() { return child<QRadioButton>("microphoneRadio"); }
    QRadioButton* smartPhoneRadio() { return child<QRadioButton>("smartPhoneRadio"); }
    QComboBox* microphone() { return child<QComboBox>("microphone"); }
    QComboBox* behaviour() { return child<QComboBox>("behaviour"); }
    QComboBox* fontSize() { return child<QComboBox>("fontSize"); }
    QLineEdit* clientName() { return child<QLineEdit>("clientName"); }
    QString shownMicrophone()
    {
        // A combo with no current item (index -1) shows its placeholder instead, so this returns
        // what a user would read in either state; the "Default Input" cases depend on it.
        return microphone()->currentIndex() >= 0 ? microphone()->currentText() : microphone()->placeholderText();
    }

    // Fake device source handed to every tab this fixture builds; tests set devices and
    // defaultInput, and read chosen to see what the tab selected.
    FakeInputDevices inputs;
    std::unique_ptr<PreferenceControllerGeneral> m_tab;
};

TEST_F(PreferenceControllerGeneralTest, LoadingShowsTheStoredValuesAndStoresNothing)
{
    // 17.9 is stored but the combo shows "17px", so the shown size drops the fraction rather than
    // rounding it up.
    Defaults::set(SettingsKeys::scratchPadFontSize, 17.9);
    Defaults::set(SettingsKeys::recordingBehaviour, RecordingBehaviour::toggle);
    Defaults::set(SettingsKeys::clientName, QStringLiteral("Desk 4"));
    Defaults::set(SettingsKeys::allTextToScratchpad, true);
    // The on-top flag is stored as the string "1" and still checks its box.
    Defaults::set(SettingsKeys::scratchpadOnTop, QStringLiteral("1"));
    Defaults::set(SettingsKeys::microphone, QStringLiteral("Webcam"));
    // Snapshot taken before loading; comparing against it afterwards shows that loading alone
    // writes nothing back.
    const QVariantMap before = storedSettings();

    load();
    EXPECT_EQ(fontSize()->currentText(), QStringLiteral("17px"));
    // The list runs from 6px to 22px in steps of one, which gives 22 - 6 + 1 = 17 items.
    EXPECT_EQ(fontSize()->count(), 17);
    EXPECT_EQ(fontSize()->itemText(0), QStringLiteral("6px"));
    EXPECT_EQ(fontSize()->itemText(16), QStringLiteral("22px"));
    EXPECT_EQ(behaviour()->currentText(), QStringLiteral("Toggle"));
    EXPECT_EQ(clientName()->text(), QStringLiteral("Desk 4"));
    EXPECT_TRUE(child<QCheckBox>("allTextToScratchpadSwitch")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("scratchPadTop")->isChecked());
    EXPECT_EQ(shownMicrophone(), QStringLiteral("Webcam"));
    EXPECT_TRUE(microphoneRadio()->isChecked());

    EXPECT_EQ(storedSettings(), before);
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_TRUE(dialogs().toasts.isEmpty());
    EXPECT_TRUE(dialogs().alerts.isEmpty());
}

TEST_F(PreferenceControllerGeneralTest, AStoredDeviceThatIsGoneShowsTheInputARecordingUses)
{
    // Each case sets the device list, the stored microphone and the system default, then states
    // what the combo shows and whether that text is a real item.
    struct Case
    {
        const char* what;
        QStringList devices;
        QString stored;
        QString systemDefault;
        QString shown;
        bool listed; // shown as a listed item, not as a grey placeholder
    };
    const QString file = QStringLiteral("Audio file demo.wav");
    const QString builtIn = QStringLiteral("Built-in Microphone");
    // In the "gone" case the stored name is not in the list, so the combo falls back to the system
    // default, which is listed. When no default is named, or there are no devices, it shows the
    // "Default Input" placeholder with index -1.
    const QList<Case> cases = {
        {"stored device present",
         {QStringLiteral("USB Headset"), QStringLiteral("Webcam")},
         QStringLiteral("Webcam"),
         QStringLiteral("USB Headset"),
         QStringLiteral("Webcam"),
         true},
        {"demo: the file is the input", {file}, builtIn, file, file, true},
        {"stored device gone",
         {QStringLiteral("USB Headset"), QStringLiteral("Webcam")},
         QStringLiteral("Unplugged Mic"),
         QStringLiteral("Webcam"),
         QStringLiteral("Webcam"),
         true},
        {"no default named",
         {QStringLiteral("USB Headset")},
         builtIn,
         QString(),
         QStringLiteral("Default Input"),
         false},
        {"no input at all", {}, builtIn, QString(), QStringLiteral("Default Input"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from empty settings and no posted notifications, so values from the
        // previous case cannot leak in.
        UserDefaults::resetForTests();
        posted.clear();
        inputs.devices = c.devices;
        inputs.defaultInput = c.systemDefault;
        Defaults::set(SettingsKeys::microphone, c.stored);
        const QVariantMap before = storedSettings();
        load();
        EXPECT_EQ(shownMicrophone(), c.shown);
        EXPECT_EQ(microphone()->currentIndex() >= 0, c.listed);
        // The combo lists exactly the devices and never adds the stored name or the placeholder as
        // an item.
        EXPECT_EQ(microphone()->count(), c.devices.size());
        // An empty list is no failure: the computer keeps recording itself, and nothing is stored or announced.
        EXPECT_TRUE(microphone()->isEnabled());
        EXPECT_TRUE(microphoneRadio()->isChecked());
        // A fallback only changes what is shown: the stored microphone keeps its old value and
        // nothing is posted.
        EXPECT_EQ(storedSettings(), before);
        EXPECT_TRUE(posted.isEmpty());
    }
}

TEST_F(PreferenceControllerGeneralTest, ChoosingADeviceSetsItButNotTheActiveMicrophone)
{
    Defaults::set(SettingsKeys::microphone, QStringLiteral("Unplugged Mic"));
    load();
    // The choice is passed to the device source once, and inputs.chosen records each name it
    // receives.
    choose(microphone(), QStringLiteral("Webcam"));
    EXPECT_EQ(inputs.chosen, QStringList{QStringLiteral("Webcam")});
    // The chosen device is the recording device; which microphone is "active" is the radios' business.
    EXPECT_FALSE(Defaults::hasStoredValue(SettingsKeys::activeMicName));
    EXPECT_TRUE(dialogs().toasts.isEmpty());
}

TEST_F(PreferenceControllerGeneralTest, TheRadiosStoreTheModeAndAnnounceOnlyAChange)
{
    // Each case stores a mode and a connection type and clicks one radio. It then states the mode
    // expected afterwards, the active microphone name written, and whether a micModeChanged
    // notification is posted.
    struct Case
    {
        const char* name;
        DictationModes stored;
        bool useWebsockets;
        bool clickPhone;
        DictationModes expected;
        QString activeMicName;
        bool announced;
    };
    const QString headset = QStringLiteral("USB Headset");
    // The phone mode follows useWebsockets: true gives wirelessWebsocket and false gives
    // wirelessHttp. Switching to local writes the stored microphone, here the headset, as the
    // active name, while the phone cases leave that name empty.
    const Case cases[] = {
        {"local to phone over web socket", DictationModes::localWebsockets, true, true,
         DictationModes::wirelessWebsocket, QString(), true},
        {"local to phone over HTTP", DictationModes::localWebsockets, false, true, DictationModes::wirelessHttp,
         QString(), true},
        {"phone chosen again", DictationModes::wirelessWebsocket, true, true, DictationModes::wirelessWebsocket,
         QString(), false},
        // The connection type decides the phone mode when a mode is stored, but is not a change of who records.
        {"phone chosen again with the other connection type", DictationModes::wirelessWebsocket, false, true,
         DictationModes::wirelessHttp, QString(), true},
        {"phone to local", DictationModes::wirelessHttp, true, false, DictationModes::localWebsockets, headset, true},
        {"local chosen again", DictationModes::localWebsockets, true, false, DictationModes::localWebsockets, headset,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::resetForTests();
        posted.clear();
        Defaults::set(SettingsKeys::dictationMode, c.stored);
        Defaults::set(SettingsKeys::useWebsockets, c.useWebsockets);
        Defaults::set(SettingsKeys::microphone, headset);
        load();

        (c.clickPhone ? smartPhoneRadio() : microphoneRadio())->click();

        EXPECT_EQ(Defaults::get(SettingsKeys::dictationMode), c.expected);
        EXPECT_EQ(Defaults::get(SettingsKeys::activeMicName), c.activeMicName);
        // Every mode other than localWebsockets counts as the phone. The checks below tie the
        // radios and the enabled controls to this: the microphone and behaviour controls work only
        // in local mode, and the client name only in a phone mode.
        const bool phone = c.expected != DictationModes::localWebsockets;
        EXPECT_EQ(smartPhoneRadio()->isChecked(), phone);
        EXPECT_EQ(microphoneRadio()->isChecked(), !phone);
        EXPECT_EQ(microphone()->isEnabled(), !phone);
        EXPECT_EQ(behaviour()->isEnabled(), !phone);
        EXPECT_EQ(clientName()->isEnabled(), phone);
        // The tab's savedMicMode must agree with the stored mode after each click.
        EXPECT_EQ(m_tab->savedMicMode(), c.expected);
        // An announcement carries the new mode's raw value with featureUpdate false; a click that
        // leaves the stored mode unchanged posts nothing.
        if (c.announced) {
            ASSERT_EQ(posted.size(), 1);
            EXPECT_EQ(posted[0].name, NotificationNames::micModeChanged);
            EXPECT_EQ(posted[0].userInfo.value(NotificationUserInfoKeys::micMode), QVariant(rawValue(c.expected)));
            EXPECT_EQ(posted[0].userInfo.value(NotificationUserInfoKeys::featureUpdate), QVariant(false));
        } else {
            EXPECT_TRUE(posted.isEmpty());
        }
        EXPECT_TRUE(dialogs().toasts.isEmpty());
    }
}

TEST_F(PreferenceControllerGeneralTest, WithoutInputDevicesThePhoneModeIsAnnouncedAndTheMicrophoneRadioUndoesIt)
{
    // nullopt means the device list could not be read at all. That differs from the empty list
    // above, which leaves the microphone usable.
    inputs.devices = std::nullopt;
    load();
    EXPECT_EQ(microphone()->placeholderText(), QStringLiteral("No Input Devices Available"));
    EXPECT_FALSE(microphone()->isEnabled());
    EXPECT_TRUE(smartPhoneRadio()->isChecked());
    // Here loading does write: the mode falls back to wirelessHttp and is announced, unlike every
    // other load in this file.
    EXPECT_EQ(Defaults::get(SettingsKeys::dictationMode), DictationModes::wirelessHttp);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].userInfo.value(NotificationUserInfoKeys::micMode),
              QVariant(rawValue(DictationModes::wirelessHttp)));
    EXPECT_EQ(posted[0].userInfo.value(NotificationUserInfoKeys::featureUpdate), QVariant(false));

    // The main window was set up for the phone by that announcement; going back must be announced too.
    posted.clear();
    microphoneRadio()->click();
    // The microphone radio restores the local mode even though the combo is still disabled for
    // lack of devices.
    EXPECT_EQ(Defaults::get(SettingsKeys::dictationMode), DictationModes::localWebsockets);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].userInfo.value(NotificationUserInfoKeys::micMode),
              QVariant(rawValue(DictationModes::localWebsockets)));
}

TEST_F(PreferenceControllerGeneralTest, PushAndHoldIsExplainedBeforeItIsStored)
{
    Defaults::set(SettingsKeys::recordingBehaviour, RecordingBehaviour::toggle);
    load();
    // Records the stored behaviour at the moment the alert is raised, to show that the alert comes
    // before the store.
    std::optional<RecordingBehaviour> storedDuringAlert;
    dialogs().onAlert = [&](const FakeDialogs::Alert&) {
        storedDuringAlert = Defaults::get(SettingsKeys::recordingBehaviour);
    };

    choose(behaviour(), QStringLiteral("Push and Hold"));
    ASSERT_EQ(dialogs().alerts.size(), 1);
    EXPECT_EQ(dialogs().alerts[0].title, QStringLiteral("Info"));
    EXPECT_EQ(dialogs().alerts[0].message,
              QStringLiteral("If you enable Push and Hold mode, the microphone button on the app window will be "
                             "disabled until you switch back to toggle mode"));
    // The value was still toggle while the alert was up and became pushandhold only after the
    // alert returned.
    EXPECT_EQ(storedDuringAlert, RecordingBehaviour::toggle);
    EXPECT_EQ(Defaults::get(SettingsKeys::recordingBehaviour), RecordingBehaviour::pushandhold);

    choose(behaviour(), QStringLiteral("Toggle"));
    // Choosing Toggle raises no second alert; each of the two choices gives one toast.
    EXPECT_EQ(dialogs().alerts.size(), 1);
    EXPECT_EQ(Defaults::get(SettingsKeys::recordingBehaviour), RecordingBehaviour::toggle);
    EXPECT_EQ(toastTexts(), QStringList(2, QStringLiteral("Record Behaviour Updated")));
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(PreferenceControllerGeneralTest, FontSizesAreStoredOrRefused)
{
    // typed is the text entered in the combo's edit field; stored is the value expected
    // afterwards, with nullopt meaning the entry is refused.
    struct Case
    {
        const char* typed;
        std::optional<double> stored; // none: refused
    };
    // Sizes from 6 to 72 with the px suffix are stored as typed, fractions included. "abc", "12"
    // and " 9px" store 14.0 and still toast. Out-of-range, negative, huge, nan and inf values are
    // refused, as is "120". A refusal keeps 20.0, puts "20px" back in the field and raises an
    // "Invalid Value" alert.
    const Case cases[] = {
        {"12px", 12.0},          {"17.5px", 17.5},        {"6px", 6.0},
        {"72px", 72.0},          {"abc", 14.0},           {"12", 14.0},
        {" 9px", 14.0},          {"5px", std::nullopt},   {"73px", std::nullopt},
        {"120", std::nullopt},   {"-12px", std::nullopt}, {"1e9px", std::nullopt},
        {"nanpx", std::nullopt}, {"infpx", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        UserDefaults::resetForTests();
        dialogs().reset();
        // 20.0 differs from the 14.0 fallback, so a refused entry can be told apart from an
        // unreadable one.
        Defaults::set(SettingsKeys::scratchPadFontSize, 20.0);
        load();

        typeAndReturn(fontSize()->lineEdit(), QString::fromLatin1(c.typed));

        if (c.stored) {
            EXPECT_EQ(Defaults::get(SettingsKeys::scratchPadFontSize), *c.stored);
            EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Font Size Updated")});
            EXPECT_TRUE(dialogs().alerts.isEmpty());
        } else {
            EXPECT_EQ(Defaults::get(SettingsKeys::scratchPadFontSize), 20.0);
            EXPECT_EQ(fontSize()->currentText(), QStringLiteral("20px"));
            EXPECT_EQ(alertTitles(), QStringList{QStringLiteral("Invalid Value")});
            EXPECT_TRUE(dialogs().toasts.isEmpty());
        }
    }
}

TEST_F(PreferenceControllerGeneralTest, AFontSizeFromTheListIsStoredOnceWhenTheFieldIsLeft)
{
    load();
    // Picking 9px and then the editingFinished from leaving the field must together give one store
    // and one toast.
    choose(fontSize(), QStringLiteral("9px"));
    emit fontSize()->lineEdit()->editingFinished();
    EXPECT_EQ(Defaults::get(SettingsKeys::scratchPadFontSize), 9.0);
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Font Size Updated")});
}

TEST_F(PreferenceControllerGeneralTest, AllTextToTheScratchPadFollowsTheSwitch)
{
    load();
    QCheckBox* box = child<QCheckBox>("allTextToScratchpadSwitch");
    // Each click flips the switch and stores the new state at once, with one toast per click.
    box->click();
    EXPECT_TRUE(Defaults::get(SettingsKeys::allTextToScratchpad));
    box->click();
    EXPECT_FALSE(Defaults::get(SettingsKeys::allTextToScratchpad));
    EXPECT_EQ(toastTexts(), QStringList(2, QStringLiteral("All Text To Scratchpad Updated")));
}

TEST_F(PreferenceControllerGeneralTest, OnlyANewClientNameIsStoredAndAnnounced)
{
    // The client name field is enabled only in a phone mode, so a phone mode is stored first.
    Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessWebsocket);
    Defaults::set(SettingsKeys::clientName, QStringLiteral("Desk 4"));
    load();
    ASSERT_TRUE(clientName()->isEnabled());

    // Entering the name that is already stored commits nothing: no notification and no toast.
    typeAndReturn(clientName(), QStringLiteral("Desk 4"));
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_TRUE(dialogs().toasts.isEmpty());

    // The commit also prints a line to standard output, which is captured here to check its exact
    // text.
    testing::internal::CaptureStdout();
    typeAndReturn(clientName(), QStringLiteral("Ward 7"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Client Name Change\n");
    EXPECT_EQ(Defaults::get(SettingsKeys::clientName), QStringLiteral("Ward 7"));
    EXPECT_EQ(postedNames(), QStringList{NotificationNames::clientNameChanged});
    // The clientNameChanged notification carries no user info.
    EXPECT_TRUE(posted[0].userInfo.isEmpty());
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Wireless Client Name Updated")});

    // Leaving the field afterwards is no new commit.
    emit clientName()->editingFinished();
    EXPECT_EQ(posted.size(), 1);
}

} // namespace
