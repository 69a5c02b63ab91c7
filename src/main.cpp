#include <QApplication>
#include <QThread>
#include <cstdio>

#include "account/AccountWindows.h"
#include "core/AppDelegate.h"
#include "core/CommandLine.h"
#include "core/LaunchLinkHandOff.h"
#include "core/Log.h"
#include "dictation/AudioInputDevices.h"
#include "dictation/HidMicrophoneHooks.h"
#include "dictation/MicViewController.h"
#include "dictation/PhoneMicrophoneHooks.h"
#include "dictation/ShortcutHooks.h"
#include "lists/SubstitutionVocabularyWindows.h"
#include "microphones/WirelessClient.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/UnixQuitSignals.h"
#include "preferences/PreferencesWindowController.h"

int main(int argc, char** argv)
{
    // Before anything else: a launch link's credentials must not stay readable in this process's arguments.
    const QString takenLink = LaunchLinkHandOff::take(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmarsh"));
    QApplication::setOrganizationName(QStringLiteral("Quillmarsh"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quillmarsh"));

    const CommandLine commandLine = CommandLine::parse(QApplication::arguments(), takenLink);
    switch (commandLine.action) {
    case CommandLine::Action::run:
        break;
    case CommandLine::Action::showHelp:
    case CommandLine::Action::showVersion:
        std::fputs(qPrintable(commandLine.text + QLatin1Char('\n')), stdout);
        return 0;
    case CommandLine::Action::fail:
        std::fputs(qPrintable(commandLine.text + QLatin1Char('\n')), stderr);
        return 2;
    }
    Platform::install(makeLinuxPlatform());

    // One instance per user and display: a later start (a qmx: link opened from elsewhere) hands its link over and
    // ends; one without a link brings the running instance's window forward.
    const AppDelegate::LaunchArguments& launch = commandLine.launch;
    const bool primary = AppDelegate::becomeInstance(launch, Platform::current().singleInstance(),
                                                     [](int milliseconds) { QThread::msleep(milliseconds); });
    if (!primary) {
        return 0;
    }

    // The windows of the libraries above the core go into the window factory before start-up opens any.
    AccountWindows::registerAccountWindows();
    MicViewController::registerMainWindow();
    HidMicrophoneHooks::install(MainWindowHooks::shared());
    PreferencesWindowController::registerPreferencesWindow(inputDeviceAccess());
    ShortcutHooks::install(MainWindowHooks::shared());
    PhoneMicrophoneHooks::install(MainWindowHooks::shared());

    int status = 0;
    {
        // The phone microphone's destination id exists from the start; quitting in a phone mode deregisters it
        // (the quit waits for the answer, whatever it is, within its limit).
        AppDelegate::WirelessClientHooks wireless;
        wireless.generateDestinationId = &WirelessClient::generateDestinationId;
        wireless.deregisterDestination = [](std::function<void()> completion) {
            WirelessClient::shared().deregisterDestination(
                [completion = std::move(completion)](const WirelessResult&) { completion(); });
        };
        AppDelegate delegate(std::move(wireless));
        SubstitutionVocabularyWindows::addManageMenuItems(delegate.mainMenu());
        delegate.applicationWillFinishLaunching();
        // A logout or `kill` quits through the same steps as the menu's Quit, but nobody is there to answer a
        // question: the session would kill the program while it waits, with the user's text.
        const auto quitSignals = UnixQuitSignals::install([&delegate](int signal) {
            LOG_INFO(QStringLiteral("Quitting on signal %1").arg(signal));
            delegate.terminateUnattended();
        });
        // The link this process was started with arrives between the two start-up steps, as the get-URL event
        // would.
        if (!launch.link.isEmpty()) {
            delegate.handleGetURLEvent(launch.link);
        }
        delegate.applicationDidFinishLaunching();
        status = QApplication::exec();
    }
    // The platform goes before the application object, so the instance socket is closed while Qt still runs.
    Platform::install(nullptr);
    return status;
}
