/*
 * Drives the preferences window the way the app menu does, through WindowFactory, with fresh
 * platform fakes, a new AppMenu and the fake input devices registered for each test. The tests
 * check that only one window opens, with four tabs whose titles become the window title. They
 * check that the account menu items are disabled while it is open and enabled again however it
 * goes away, and that a reopened window reads what was stored. They also check that only leafing
 * through tabs stores and posts nothing, and that a choice on General shows on the User tab.
 */
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <memory>

#include "PreferencesTestSupport.h"
#include "core/AppMenu.h"
#include "core/Defaults.h"
#include "core/WindowFactory.h"
#include "preferences/PreferenceControllerGeneral.h"
#include "preferences/PreferenceControllerUser.h"
#include "preferences/PreferencesWindowController.h"

namespace {

class PreferencesWindowControllerTest : public PreferencesTest
{
protected:
    void SetUp() override
    {
        // The base setup runs first so settings, platform fakes and notification observers are
        // fresh before the menu and window registration use them.
        PreferencesTest::SetUp();
        m_menu = std::make_unique<AppMenu>();
        WindowFactory::shared().reset();
        // access() hands out lambdas that capture the inputs member itself, so that member has to
        // outlive every window built from this registration; TearDown closes and deletes the
        // window before the fixture goes.
        PreferencesWindowController::registerPreferencesWindow(inputs.access());
    }
    void TearDown() override
    {
        // Any window still open is closed, and pending deferred deletes are flushed, so no
        // half-deleted window reaches the next test.
        if (PreferencesWindowController* window = PreferencesWindowController::current()) {
            window->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WindowFactory::shared().reset();
        // The menu is released only after the window is closed and deleted and the factory reset,
        // then the base teardown clears the shared state.
        m_menu.reset();
        PreferencesTest::TearDown();
    }

    PreferencesWindowController* open()
    {
        WindowFactory::shared().openPreferencesWindow();
        // settle runs the queued "did appear" calls, so the returned window has finished showing
        // its first tab.
        settle();
        return PreferencesWindowController::current();
    }
    // The account items, each "on" when enabled.
    QList<bool> accountItemsEnabled() const
    {
        // The five items in a fixed order: settings, sign out, change password, check for updates
        // and the manage menu's action; tests compare against a list of five.
        return {m_menu->settingsMenuItem()->isEnabled(), m_menu->signOutMenuItem()->isEnabled(),
                m_menu->changePasswordMenuItem()->isEnabled(), m_menu->checkForUpdatesMenuItem()->isEnabled(),
                m_menu->manageMenu()->menuAction()->isEnabled()};
    }
    static bool hasPlaceholder()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // A top-level widget with this object name means the placeholder is showing instead of
            // the real window.
            if (widget->objectName() == QLatin1String("preferencesPlaceholder")) {
                return true;
            }
        }
        return false;
    }

    FakeInputDevices inputs;
    std::unique_ptr<AppMenu> m_menu;
};

TEST_F(PreferencesWindowControllerTest, SettingsOpensOneWindowWithFourTabs)
{
    PreferencesWindowController* window = open();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(hasPlaceholder());
    EXPECT_TRUE(window->isVisible());
    QTabWidget* tabs = window->tabHeader();
    ASSERT_EQ(tabs->count(), 4);
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) {
        titles.append(tabs->tabText(i));
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("General"), QStringLiteral("Advanced"), QStringLiteral("User"),
                                   QStringLiteral("Hot Keys")}));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("General"));

    // Opening again returns the same window, and counting top-level widgets of the controller type
    // confirms only one exists.
    EXPECT_EQ(open(), window);
    int windows = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        windows += qobject_cast<PreferencesWindowController*>(widget) ? 1 : 0;
    }
    EXPECT_EQ(windows, 1);
}

TEST_F(PreferencesWindowControllerTest, TheTitleFollowsTheShownTab)
{
    PreferencesWindowController* window = open();
    const char* const titles[] = {"Advanced", "User", "Hot Keys", "General"};
    for (int i = 0; i < 4; ++i) {
        // (i + 1) % 4 visits tabs 1, 2, 3 and then 0, so the last step checks that switching back
        // to the first tab restores "General".
        window->tabHeader()->setCurrentIndex((i + 1) % 4);
        settle();
        EXPECT_EQ(window->windowTitle(), QString::fromLatin1(titles[i]));
    }
}

// The User tab shows the window's new title before it fills its fields.
TEST_F(PreferencesWindowControllerTest, TheUserTabTakesItsTitleBeforeItFillsItsFields)
{
    PreferencesWindowController* window = open();
    // No settle here: the title must already be set when the current tab changes, before any
    // queued appear call runs.
    window->tabHeader()->setCurrentWidget(window->user());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("User"));
}

TEST_F(PreferencesWindowControllerTest, AccountMenuItemsAreDisabledWhileTheWindowIsOpenHoweverItCloses)
{
    // Four ways the window goes away. The last deletes it with no close event, so re-enabling the
    // menu items has to happen on destruction as well as on close.
    const std::pair<const char*, std::function<void(PreferencesWindowController*)>> routes[] = {
        {"close button", [](PreferencesWindowController* w) { w->close(); }},
        {"Escape", [](PreferencesWindowController* w) { QTest::keyClick(w, Qt::Key_Escape); }},
        {"Ctrl+W", [](PreferencesWindowController* w) { QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier); }},
        {"deleted without closing", [](PreferencesWindowController* w) { delete w; }},
    };
    for (const auto& [route, closeIt] : routes) {
        SCOPED_TRACE(route);
        PreferencesWindowController* window = open();
        ASSERT_NE(window, nullptr);
        // QList<bool>(5, false) is all five account items disabled; after closing, all five must
        // be enabled.
        EXPECT_EQ(accountItemsEnabled(), QList<bool>(5, false));

        closeIt(window);
        EXPECT_EQ(accountItemsEnabled(), QList<bool>(5, true));
        // The window is deleted later, so current() is only null once the deferred deletes have
        // been processed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(PreferencesWindowController::current(), nullptr);
    }
}

TEST_F(PreferencesWindowControllerTest, AClosedWindowOpensAfreshFromTheStoredSettings)
{
    PreferencesWindowController* window = open();
    // Clicking the radio stores the mode. The window opened after the close shows it checked and
    // reports wirelessWebsocket as saved, so both are read back from storage.
    window->general()->findChild<QRadioButton*>(QStringLiteral("smartPhoneRadio"))->click();
    window->close();

    PreferencesWindowController* again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->general()->findChild<QRadioButton*>(QStringLiteral("smartPhoneRadio"))->isChecked());
    EXPECT_EQ(again->general()->savedMicMode(), DictationModes::wirelessWebsocket);
}

TEST_F(PreferencesWindowControllerTest, OpeningAndLeafingThroughEveryTabStoresAndAnnouncesNothing)
{
    // Two starting states: nothing stored, and many non-default values plus credentials with keys
    // loaded. In both, opening and browsing must leave the stored map exactly as it was.
    const std::function<void()> stored[] = {
        [] {},
        [] {
            Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessHttp);
            Defaults::set(SettingsKeys::transferMode, 2);
            Defaults::set(SettingsKeys::audioDebugging, true);
            Defaults::set(SettingsKeys::loggingLevel, LoggingLevel::debug);
            Defaults::set(SettingsKeys::micHotKeyBW, 0x5);
            // If showing a field rounded 1.001 or clamped 200.0 and wrote the result back, the
            // comparison after closing would fail.
            Defaults::set(SettingsKeys::transferTextDelay, 1.001);
            Defaults::set(SettingsKeys::scTimeoutValue, 12);
            Defaults::set(SettingsKeys::scratchPadFontSize, 200.0);
            UserData credentials;
            credentials.userName = QStringLiteral("dr.quill");
            credentials.password = QStringLiteral("Quill-pen-42!");
            DataManager::shared().userCredentials = credentials;
            DataManager::shared().loadAESKeys();
        },
    };
    for (const std::function<void()>& setUp : stored) {
        UserDefaults::resetForTests();
        setUp();
        // Only stored values are snapshotted, so a field that writes even its default value back
        // counts as a change.
        const QVariantMap before = storedSettings();
        PreferencesWindowController* window = open();
        for (int i = 0; i < window->tabHeader()->count(); ++i) {
            window->tabHeader()->setCurrentIndex(i);
            settle();
        }
        window->close();
        EXPECT_EQ(storedSettings(), before);
        // posted is filled by the base fixture's observers for the app-wide notifications, so an
        // empty list means no mode, name, buffer or connection change was announced.
        EXPECT_TRUE(posted.isEmpty());
        EXPECT_TRUE(dialogs().toasts.isEmpty());
        EXPECT_TRUE(dialogs().alerts.isEmpty());
        // Flushing deletes here makes the closed window gone before the next row opens one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(PreferencesWindowControllerTest, AChoiceOnTheGeneralTabShowsOnTheUserTab)
{
    UserData credentials;
    credentials.userName = QStringLiteral("dr.quill");
    credentials.password = QStringLiteral("Quill-pen-42!");
    DataManager::shared().userCredentials = credentials;
    DataManager::shared().loadAESKeys();
    PreferencesWindowController* window = open();
    window->general()->findChild<QRadioButton*>(QStringLiteral("smartPhoneRadio"))->click();
    // The tab is switched after the click, so the QR label being visible with a non-null pixmap
    // shows that the User tab reads the mode chosen on General, not only the one present at open.
    window->tabHeader()->setCurrentWidget(window->user());
    QLabel* code = window->user()->findChild<QLabel*>(QStringLiteral("mobileConfigQRImage"));
    EXPECT_TRUE(code->isVisible());
    EXPECT_FALSE(code->pixmap().isNull());
}

} // namespace
