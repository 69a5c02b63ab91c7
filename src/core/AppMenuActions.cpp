/*
 * Connects each item of the shared AppMenu to what it does: alerts and windows, links opened
 * through LinkOpener, log upload, a window-position reset and three toggled settings. The object
 * holds a reference to the menu, so the menu must outlive it. Every connection uses this object as
 * context, so the connections end when it is destroyed. Links use the environment DataManager has
 * loaded and fall back to the built-in record. Before a checkable item's action runs, Qt's
 * automatic check flip is undone, so each action sets the mark itself.
 */
#include "core/AppMenuActions.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>
#include <QWidget>
#include <cstdio>

#include "core/AppEnvironmentVars.h"
#include "core/AppMenu.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/LinkOpener.h"
#include "core/Log.h"
#include "core/LoggingNetworkService.h"
#include "core/Paths.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "core/UserFunctionHelper.h"
#include "core/WindowFactory.h"

namespace {

// A few menu notices go to standard output, not to the log.
void printLine(const QString& text)
{
    // Writes the text as UTF-8 and flushes at once, so the notice shows even when stdout is
    // buffered.
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

AppMenuActions::AppMenuActions(AppMenu& menu, QObject* parent) : QObject(parent), m_menu(menu)
{
    // setChecked emits toggled, not triggered, so setting the mark after connecting runs none of
    // the actions. Only the audio item is synced from storage here.
    connectItems();
    // The check mark follows the stored setting from the first moment, so the item never offers to switch on what
    // is already on.
    m_menu.audioDebugState()->setChecked(Defaults::get(SettingsKeys::audioDebugging));
}

void AppMenuActions::connectItems()
{
    AppMenu& menu = m_menu;
    // The alert is titled with the built-in about label and shows the short version string from
    // the bundle info.
    connect(menu.aboutMenuItem(), &QAction::triggered, this, [] {
        DialogHelpers::showAlert(AppEnvironmentVars::standard().aboutMenuLabel,
                                 QStringLiteral("Quillmarsh version %1")
                                     .arg(Bundle::infoValue(QStringLiteral("CFBundleShortVersionString"))));
    });
    connect(menu.settingsMenuItem(), &QAction::triggered, this,
            [] { WindowFactory::shared().openPreferencesWindow(); });
    connect(menu.changePasswordMenuItem(), &QAction::triggered, this,
            [] { WindowFactory::shared().openChangePasswordWindow(); });
    connect(menu.helpMenuItem(), &QAction::triggered, this, &AppMenuActions::openOnlineHelp);
    connect(menu.dictationPortalMenuItem(), &QAction::triggered, this, &AppMenuActions::openDictationPortal);
    connect(menu.uploadLogsMenuItem(), &QAction::triggered, this, &AppMenuActions::uploadLogs);
    connect(menu.resetWindowPositionsMenuItem(), &QAction::triggered, this, &AppMenuActions::resetWindowPositions);
    // A checkable item has already flipped its check mark when it triggers; the actions decide by the mark as it
    // was and set it themselves.
    const auto connectToggle = [this](QAction* item, void (AppMenuActions::*action)()) {
        connect(item, &QAction::triggered, this, [this, item, action] {
            // Example: the mark is off and the user clicks. Qt turns it on, this line turns it
            // back off, and enableAudioDebugging then sees "off", enables debugging and sets the
            // mark on.
            item->setChecked(!item->isChecked());
            (this->*action)();
        });
    };
    connectToggle(menu.audioDebugState(), &AppMenuActions::enableAudioDebugging);
    connectToggle(menu.WMTestModeState(), &AppMenuActions::toggleWMTestMode);
    connectToggle(menu.recProfilingState(), &AppMenuActions::recProfilingAction);
    connect(menu.shortcutsMenuItem(), &QAction::triggered, this, [] { WindowFactory::shared().openShortcutsWindow(); });
}

void AppMenuActions::openOnlineHelp()
{
    // Before start-up has loaded the environment (the set-up window), the built-in record serves.
    const std::optional<AppEnvironmentVars>& loaded = DataManager::shared().appData;
    // Only the support URL is taken from the chosen record.
    const QUrl support = loaded ? loaded->supportURL : AppEnvironmentVars::standard().supportURL;
    LinkOpener::open(support);
}

QString AppMenuActions::dictationPortalLink() const
{
    const std::optional<AppEnvironmentVars>& loaded = DataManager::shared().appData;
    // The link is the base, then the region, then "/", then the encoded user name. A user name of
    // "a b" becomes "a%20b". Without credentials the link ends in "/". The region is appended
    // without encoding.
    const QString base = loaded ? loaded->dictationPortalURL : AppEnvironmentVars::standard().dictationPortalURL;
    const std::optional<UserData>& credentials = DataManager::shared().userCredentials;
    const QString userName = credentials ? credentials->userName : QString();
    // The user name is one path segment, whatever characters it holds.
    return base + DataManager::shared().getRegion() + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(userName));
}

void AppMenuActions::openDictationPortal()
{
    const QString text = dictationPortalLink();
    LOG_INFO(QStringLiteral("User Dictation Portal URL: ") + text);
    // StrictMode refuses characters that would otherwise be silently fixed. A blank or relative
    // base yields no scheme, so the link is refused and reported on stdout.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        printLine(QStringLiteral("Unable to generate dictation portal URL"));
        return;
    }
    LinkOpener::open(url);
}

void AppMenuActions::uploadLogs()
{
    compressAndUploadLatestLogFile();
}

void AppMenuActions::compressAndUploadLatestLogFile()
{
    // A missing library folder stops the upload before any file is looked at.
    if (Paths::libraryFolder().isEmpty()) {
        printLine(QStringLiteral("Unable to find the user's Library folder"));
        return;
    }
    const QString logFile = LoggingNetworkService::currentLogFile();
    if (!QFileInfo::exists(logFile)) {
        printLine(QStringLiteral("Logfile not found"));
        return;
    }
    // The archive is a copy of the log: it goes to the private temporary folder and is removed after the upload.
    const QString folder = Paths::privateTempFolder();
    if (folder.isEmpty()) {
        LOG_ERROR(QStringLiteral("Unable to compress logfile: no temporary folder"));
        return;
    }
    // A fresh UUID name keeps this archive from clashing with one from an upload that is still
    // pending.
    const QString destination = folder + QLatin1Char('/') +
                                QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".zip");
    // Flushing first means the archive holds the latest log lines.
    log().flush();
    const ZipResult zipped = zipItem(logFile, destination);
    if (!zipped.ok()) {
        LOG_ERROR(QStringLiteral("Unable to compress logfile: ") + zipped.error);
        return;
    }
    // path holds a value whenever ok() is true.
    const QString archive = *zipped.path;
    LOG_DEBUG(QStringLiteral("Compressed logfile is: ") + QUrl::fromLocalFile(archive).toString());
    // The callback deletes the archive on success and on failure alike. The result code is logged
    // and shown in both cases.
    LoggingNetworkService::shared().uploadLogsToServer(archive, [archive](bool success, int code) {
        QFile::remove(archive);
        if (success) {
            LOG_INFO(QStringLiteral("Logfile uploaded successfully: %1").arg(code));
            DialogHelpers::showAlert(QStringLiteral("Success"), QStringLiteral("Logfile uploaded"));
        } else {
            LOG_ERROR(QStringLiteral("Error uploading logfile: %1").arg(code));
            DialogHelpers::showAlert(QStringLiteral("Error"), QStringLiteral("Error uploading logfile: %1").arg(code));
        }
    });
}

void AppMenuActions::resetWindowPositions()
{
    UserDefaults& store = UserDefaults::standard();
    // Each position goes back to 30 and each stored screen name to empty. Open windows keep their
    // places until they are reopened, as the alert says.
    store.set(QStringLiteral("ScratchpadViewX"), 30.0);
    store.set(QStringLiteral("ScratchpadViewY"), 30.0);
    store.set(QStringLiteral("ScratchpadView_screen"), QString());
    store.set(QStringLiteral("MainViewX"), 30.0);
    store.set(QStringLiteral("MainViewY"), 30.0);
    store.set(QStringLiteral("ClipboardHistoryX"), 30.0);
    store.set(QStringLiteral("ClipboardHistoryY"), 30.0);
    store.set(QStringLiteral("MainView_screen"), QString());
    DialogHelpers::showAlert(QStringLiteral("Windows Reset"),
                             QStringLiteral("Window positions have been reset. You will need to close and reopen for "
                                            "changes to take effect"));
}

void AppMenuActions::enableAudioDebugging()
{
    QAction* item = m_menu.audioDebugState();
    // The mark here is the state before the click, restored by connectToggle. Checked means
    // debugging is on, so this branch turns it off.
    if (item->isChecked()) {
        DialogHelpers::showAlert(QStringLiteral("Information"),
                                 QStringLiteral("Disabling audio debugging. All debugging audio files will be deleted "
                                                "on application close"));
        UserDefaults::standard().set(SettingsKeys::audioDebugging.name(), false);
        item->setChecked(false);
    } else {
        DialogHelpers::showAlert(
            QStringLiteral("WARNING"),
            QStringLiteral("You are enabling audio debugging. Your dictations will be saved locally for "
                           "troubleshooting purposes and will be deleted automatically when the application closes. "
                           "Do not enable this unless advised by support"));
        UserDefaults::standard().set(SettingsKeys::audioDebugging.name(), true);
        item->setChecked(true);
    }
}

void AppMenuActions::toggleMenuItem(const QString& key, QAction* item)
{
    // This decides from the stored value, not from the mark. For example, stored false gives on =
    // true, and both the mark and the store become true. So after each click the two agree, even
    // if they differed before.
    const bool on = !UserDefaults::standard().boolean(key);
    item->setChecked(on);
    UserDefaults::standard().set(key, on);
}

void AppMenuActions::toggleWMTestMode()
{
    toggleMenuItem(SettingsKeys::wmTestMode.name(), m_menu.WMTestModeState());
}

void AppMenuActions::recProfilingAction()
{
    // This setting's key is a literal, while the test-mode key comes from SettingsKeys.
    toggleMenuItem(QStringLiteral("profilingStatus"), m_menu.recProfilingState());
}
