#include "platform/Platform.h"

#include "platform/QtScheduler.h"
#include "platform/Unavailable.h"

namespace {
std::unique_ptr<Platform>& installed()
{
    static std::unique_ptr<Platform> platform;
    return platform;
}
} // namespace

Platform::Platform()
{
    const QString why = QStringLiteral("not provided on this platform");
    m_pasteboard = Unavailable::pasteboard(why);
    m_keySynth = Unavailable::keySynth(why);
    m_workspace = Unavailable::workspace(why);
    m_keyMonitors = Unavailable::keyMonitors(why);
    m_inputTrust = Unavailable::inputTrust(why);
    m_audioInput = Unavailable::audioInput(why);
    m_audioDevices = Unavailable::audioDevices(why);
    m_audioFileWriter = Unavailable::audioFileWriter(why);
    m_hid = Unavailable::hid(why);
    m_keychain = Unavailable::keychain(why);
    m_powerEvents = Unavailable::powerEvents(why);
    m_sleepInhibitor = Unavailable::sleepInhibitor(why);
    m_networkStatus = Unavailable::networkStatus(why);
    m_relauncher = Unavailable::relauncher(why);
    m_systemInfo = Unavailable::systemInfo(why);
    m_dialogs = Unavailable::dialogs(why);
    m_scheduler = std::make_unique<QtScheduler>();
    m_singleInstance = Unavailable::singleInstance(why);
}

Platform::~Platform()
{
    // Facilities may still have work on the scheduler when they go: a quit during a recording ends with the capture
    // running, and it stops the timer that feeds it. So every other facility goes first (in the reverse of their
    // declaration, as members would), and the scheduler last.
    m_singleInstance.reset();
    m_dialogs.reset();
    m_systemInfo.reset();
    m_relauncher.reset();
    m_networkStatus.reset();
    m_sleepInhibitor.reset();
    m_powerEvents.reset();
    m_keychain.reset();
    m_hid.reset();
    m_audioFileWriter.reset();
    m_audioDevices.reset();
    m_audioInput.reset();
    m_inputTrust.reset();
    m_keyMonitors.reset();
    m_workspace.reset();
    m_keySynth.reset();
    m_pasteboard.reset();
    m_scheduler.reset();
}

Platform& Platform::current()
{
    auto& platform = installed();
    if (!platform) {
        // Nothing installed yet (a tool or test that forgot): an all-unavailable set is safer than a crash.
        platform = std::make_unique<Platform>();
    }
    return *platform;
}

bool Platform::isInstalled()
{
    return installed() != nullptr;
}

void Platform::install(std::unique_ptr<Platform> platform)
{
    installed() = std::move(platform);
}
