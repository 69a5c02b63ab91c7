#pragma once

#include <QList>
#include <QUrl>

#include "platform/Workspace.h"

// A settable frontmost application (it has the keyboard focus); activating one makes it frontmost unless the test
// made it fail (the application quit), slow or ignored.
class FakeWorkspace : public Workspace
{
public:
    struct Activation
    {
        Application app;
        bool succeeded = false;
        double time = 0;
    };

    std::optional<Application> frontmostApplication() const override { return frontmost; }
    bool activate(const Application& app) override;
    void openUrl(const QUrl& url, std::function<void(bool opened)> completion) override;
    bool hasCompositor() const override { return compositor; }
    qint64 ownPid() const override { return pid; }

    // A ready-made application record for tests.
    static Application app(const QString& name, qint64 pid, const QString& windowTitle = {});

    std::optional<Application> frontmost;
    QList<Activation> activations;
    // Activating any application with one of these process ids fails, as if it had quit.
    QList<qint64> quitPids;
    // Every activation fails while set.
    bool failActivation = false;
    // A window manager that takes this long to serve an activation (the focus moves then), or that accepts the
    // request and never serves it.
    double activationDelay = 0.0;
    bool ignoreActivation = false;
    QList<QUrl> openedUrls;
    bool openUrlResult = true;
    bool compositor = false;
    qint64 pid = 4242;
};
