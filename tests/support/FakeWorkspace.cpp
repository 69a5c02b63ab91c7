/*
 * Logs every activation with its result and scheduler time, then moves the frontmost application
 * at once or after the set delay.
 */
#include "FakeWorkspace.h"

#include "platform/Platform.h"

bool FakeWorkspace::activate(const Application& target)
{
    const bool ok = !failActivation && !quitPids.contains(target.pid);
    Scheduler& scheduler = Platform::current().scheduler();
    activations.append({target, ok, scheduler.now()});
    // An ignored activation still reports success but never changes frontmost.
    if (!ok || ignoreActivation) {
        return ok;
    }
    if (activationDelay > 0) {
        scheduler.after(activationDelay, [this, target] { frontmost = target; });
    } else {
        frontmost = target;
    }
    return ok;
}

void FakeWorkspace::openUrl(const QUrl& url, std::function<void(bool opened)> completion)
{
    openedUrls.append(url);
    // The completion runs synchronously, before openUrl returns.
    completion(openUrlResult);
}

Workspace::Application FakeWorkspace::app(const QString& name, qint64 pid, const QString& windowTitle)
{
    Application result;
    result.pid = pid;
    result.name = name;
    result.bundleId = name.toLower();
    result.windowTitle = windowTitle.isEmpty() ? name : windowTitle;
    // The window id derives from the pid: pid 7 gives window 112.
    result.windowId = static_cast<quint64>(pid) * 16;
    return result;
}
