/*
 * Drives the set-up window. The open-access button starts a repeating scheduler timer and opens
 * the system's input-trust settings. Each tick enables whichever button the current trust calls
 * for and moves the Return shortcut onto it. The relaunch button stops the timer, closes the
 * windows, starts a new process and ends this one. The timer id is the state that polling,
 * destruction and relaunch share; stopTimer resets it to 0, so a second stop does nothing.
 */
#include "core/SetupViewController.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QUrl>
#include <cstdio>

#include "core/AppDelegate.h"
#include "core/Log.h"
#include "platform/Platform.h"
#include "ui_SetupViewController.h"

SetupViewController::SetupViewController(QWidget* parent)
    : BaseVC(parent), m_ui(std::make_unique<Ui::SetupViewController>())
{
    m_ui->setupUi(this);
    connect(m_ui->openAccessOutlet, &QPushButton::clicked, this, &SetupViewController::openAccessAction);
    connect(m_ui->relaunchOutlet, &QPushButton::clicked, this, &SetupViewController::relaunchAction);
}

SetupViewController::~SetupViewController()
{
    // The tick captures this, so the timer is cancelled before the controller goes away.
    stopTimer();
}

void SetupViewController::viewDidLoad()
{
    BaseVC::viewDidLoad();
    LOG_DEBUG(QStringLiteral("Launch parameters sent are: ") + AppDelegate::describeParams(m_launchParam));
    m_ui->openAccessOutlet->setShortcut(m_returnKeyEquivalent);
    m_ui->instructionLabel->setText(
        QStringLiteral("To use ") + m_product +
        QStringLiteral(", you need to enable Accessibility access to the application to allow certain funtionality "
                       "such as transferring text and using hotkeys. You can set this by clicking the button below, "
                       "then clicking the Close and Relaunch button to start using the application"));
    m_ui->setupTitle->setText(m_product + QStringLiteral(" Setup"));
    // Relaunch stays disabled until a tick sees the trust granted.
    m_ui->relaunchOutlet->setEnabled(false);
}

bool SetupViewController::isPolling() const
{
    // A stored id whose timer the scheduler no longer reports active counts as not polling, so the
    // next press starts a fresh timer.
    return m_timer != 0 && Platform::current().scheduler().isActive(m_timer);
}

void SetupViewController::openAccessAction()
{
    // One poll is enough however often the button is pressed; a poll per press would only multiply the work.
    if (!isPolling()) {
        // The interval is pollInterval, half a second, and this controller is passed to the
        // scheduler with the callback.
        m_timer = Platform::current().scheduler().every(
            pollInterval, [this] { handleTimerExecution(); }, this);
    }
    // The settings are opened on every press, even while a poll is already running.
    Platform::current().inputTrust().openSettings();
}

void SetupViewController::handleTimerExecution()
{
    // The timer keeps running after trust is granted. If the trust is later withdrawn, the next
    // tick moves the enabled state and the Return shortcut back to the open-access button.
    if (Platform::current().inputTrust().isTrusted()) {
        m_ui->openAccessOutlet->setEnabled(false);
        m_ui->relaunchOutlet->setEnabled(true);
        m_ui->relaunchOutlet->setShortcut(m_returnKeyEquivalent);
        m_ui->openAccessOutlet->setShortcut(QKeySequence());
    } else {
        m_ui->openAccessOutlet->setEnabled(true);
        m_ui->relaunchOutlet->setEnabled(false);
        m_ui->relaunchOutlet->setShortcut(QKeySequence());
        m_ui->openAccessOutlet->setShortcut(m_returnKeyEquivalent);
    }
}

void SetupViewController::relaunchAction()
{
    relaunchApplication();
}

void SetupViewController::stopTimer()
{
    if (m_timer != 0) {
        Platform::current().scheduler().cancel(m_timer);
        m_timer = 0;
    }
}

void SetupViewController::relaunchApplication()
{
    stopTimer();
    // Kept before the windows close: closing ours deletes this controller soon after.
    const LaunchParams params = m_launchParam;
    const QString link = m_uriLaunchString;
    AppDelegate::closeAllWindows();

    // The link carries encrypted credentials: it goes to the new process through its environment, which only this
    // user can read, never onto its command line (which every local user can).
    QString handedLink;
    // The link is only checked when launch parameters exist; with none, the new process is handed
    // an empty link.
    if (!params.isEmpty()) {
        LOG_INFO(QStringLiteral("We have launch parameters. Need to launch via URL"));
        handedLink = validateLaunchURL(link);
    }
    // A failed relaunch is only logged: this process still ends below.
    if (!Platform::current().relauncher().relaunch(AppDelegate::relaunchDelay, {AppDelegate::relaunchedArgument},
                                                   handedLink)) {
        LOG_ERROR(QStringLiteral("Unable to relaunch the application"));
    }
    // Without a delegate, quitting the Qt application ends the run.
    if (AppDelegate* delegate = AppDelegate::shared()) {
        delegate->terminate();
    } else {
        QCoreApplication::quit();
    }
}

QString SetupViewController::validateLaunchURL(const QString& link) const
{
    if (link.isEmpty()) {
        LOG_ERROR(QStringLiteral("No launch parameters were received by launcher. Launching without parameters."));
        return m_fallbackURL;
    }
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        return m_fallbackURL;
    }
    if (url.scheme().compare(m_scheme, Qt::CaseInsensitive) != 0) {
        return m_fallbackURL;
    }
    // Written straight to standard output rather than through the log.
    std::fputs("Valid URL passed. The URL should contain the launch parameters if it has this.\n", stdout);
    std::fflush(stdout);
    // The text as it came: parsing would write the scheme in lower case.
    return link;
}
