#include <QApplication>
#include <QThread>

#include "account/AccountWindows.h"
#include "core/AppDelegate.h"
#include "dictation/HidMicrophoneHooks.h"
#include "dictation/MicViewController.h"
#include "dictation/PhoneMicrophoneHooks.h"
#include "lists/SubstitutionVocabularyWindows.h"
#include "microphones/WirelessClient.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxPlatform.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmarsh"));
    QApplication::setOrganizationName(QStringLiteral("Quillmarsh"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quillmarsh"));
    Platform::install(makeLinuxPlatform());

    // One instance per user: a later start (a qmx: link opened from elsewhere) hands its link over and ends.
    const AppDelegate::LaunchArguments launch = AppDelegate::parseLaunchArguments(QApplication::arguments().mid(1));
    const bool primary = AppDelegate::becomeInstance(launch, Platform::current().singleInstance(),
                                                     [](int milliseconds) { QThread::msleep(milliseconds); });
    if (!primary) {
        return 0;
    }

    // The windows of the libraries above the core go into the window factory before start-up opens any.
    AccountWindows::registerAccountWindows();
    MicViewController::registerMainWindow();
    HidMicrophoneHooks::install(MainWindowHooks::shared());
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
