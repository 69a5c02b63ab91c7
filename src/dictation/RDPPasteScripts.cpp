/*
 * Sends the paste chord to the frontmost application. When that application is a remote-desktop
 * client, focus first goes to this application and back to the client, and the chord follows
 * clientSettleSeconds later. g_pending counts pastes scheduled but not yet sent; whenIdle queues
 * callbacks in g_waiters, and settle runs them once the count is zero. g_generation lets
 * resetForTesting void callbacks that are already scheduled.
 */
#include "dictation/RDPPasteScripts.h"

#include <QCoreApplication>
#include <vector>

#include "core/Log.h"
#include "platform/Platform.h"
#include "platform/RemoteDesktop.h"

const QString RDPPasteScripts::lazyPasteNote = QStringLiteral("RDP Paste Issue Script Should Have Run");
const QString RDPPasteScripts::externalPasteNote = QStringLiteral("RDP Paste Issue Script Should Have Run externally");

namespace {
int g_pending = 0;
int g_generation = 0;
std::vector<std::function<void()>> g_waiters;

void settle()
{
    if (g_pending > 0) {
        return;
    }
    // The list is swapped out before the loop, so a waiter that queues another waiter adds it to
    // the fresh list, not to the one being iterated.
    auto waiters = std::exchange(g_waiters, {});
    for (auto& waiter : waiters) {
        waiter();
    }
}

void sendPasteChord()
{
    if (!Platform::current().keySynth().sendPaste()) {
        LOG_ERROR(QStringLiteral("Unable to send the paste keystroke"));
    }
}
} // namespace

void RDPPasteScripts::loadRDPPasteScript()
{
    LOG_INFO(QStringLiteral("Compiling RDP Mode Paste Script"));
}

void RDPPasteScripts::lazyPasteRDP(const QString& note)
{
    LOG_DEBUG(QStringLiteral("lazyPasteRDP: ") + note);
    Platform& platform = Platform::current();
    const std::optional<Workspace::Application> active = platform.workspace().frontmostApplication();
    // With no frontmost application, or one that is not a remote-desktop client, the chord goes at
    // once and nothing is counted.
    if (!active || !RemoteDesktop::isClient(*active)) {
        sendPasteChord();
        return;
    }
    Workspace::Application self;
    self.pid = platform.workspace().ownPid();
    self.name = QCoreApplication::applicationName();
    platform.workspace().activate(self);
    platform.workspace().activate(*active);
    ++g_pending;
    // The generation is captured now: one pending paste makes the count 1, and after 0.5 seconds
    // the callback sends the chord, brings the count back to 0 and runs the waiters.
    const int generation = g_generation;
    platform.scheduler().after(clientSettleSeconds, [generation] {
        // The callback was scheduled before resetForTesting, which has already zeroed the count,
        // so it must neither send the chord nor decrement.
        if (generation != g_generation) {
            return;
        }
        sendPasteChord();
        --g_pending;
        settle();
    });
}

bool RDPPasteScripts::isPasting()
{
    return g_pending > 0;
}

void RDPPasteScripts::whenIdle(std::function<void()> done)
{
    if (g_pending == 0) {
        done();
        return;
    }
    g_waiters.push_back(std::move(done));
}

void RDPPasteScripts::resetForTesting()
{
    ++g_generation;
    g_pending = 0;
    g_waiters.clear();
}
