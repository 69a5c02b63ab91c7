#include "platform/RemoteDesktop.h"

#include <QStringList>

namespace RemoteDesktop {

bool isClient(const Workspace::Application& app)
{
    // Window classes and application names of the clients; compared as parts of the name, ignoring case, because
    // the same client ships as "xfreerdp", "xfreerdp3", "org.remmina.Remmina" and the like.
    static const QStringList clientNames = {
        QStringLiteral("Microsoft Remote Desktop"),
        QStringLiteral("freerdp"), // xfreerdp, wlfreerdp, sdl-freerdp and their versioned names
        QStringLiteral("remmina"),
        QStringLiteral("rdesktop"),
        QStringLiteral("krdc"),
        QStringLiteral("vinagre"),
        QStringLiteral("gnome-connections"),
        QStringLiteral("org.gnome.Connections"),
    };
    // Names too generic to match as parts: only the whole name counts.
    static const QStringList exactNames = {QStringLiteral("Windows App")};
    // Session window titles of clients that may run without a window class.
    static const QStringList titlePrefixes = {QStringLiteral("FreeRDP:"), QStringLiteral("rdesktop - ")};

    for (const QString& field : {app.name, app.bundleId}) {
        if (field.isEmpty()) {
            continue;
        }
        for (const QString& client : clientNames) {
            if (field.contains(client, Qt::CaseInsensitive)) {
                return true;
            }
        }
        for (const QString& client : exactNames) {
            if (field.compare(client, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
    }
    for (const QString& prefix : titlePrefixes) {
        if (app.windowTitle.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

} // namespace RemoteDesktop
