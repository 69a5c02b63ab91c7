/*
 * Table-tests the check that tells remote desktop client windows from other applications by class
 * name, instance and window title. Known client names count on their own, and session window
 * titles count even with no class. A client's name that only appears in another program's title
 * does not count, nor do empty fields.
 */
#include <gtest/gtest.h>

#include "platform/RemoteDesktop.h"

namespace {

// The instance string is stored in bundleId.
Workspace::Application app(const char* name, const char* instance, const char* title)
{
    Workspace::Application result;
    result.name = QString::fromUtf8(name);
    result.bundleId = QString::fromUtf8(instance);
    result.windowTitle = QString::fromUtf8(title);
    return result;
}

TEST(RemoteDesktopTest, RecognisesClientsByClassNameOrSessionTitle)
{
    struct Case
    {
        Workspace::Application app;
        bool isClient;
    };
    const Case cases[] = {
        {app("Microsoft Remote Desktop", "", "Work PC"), true},
        {app("Microsoft Remote Desktop Beta", "", ""), true},
        {app("Windows App", "", "Work PC"), true},
        {app("xfreerdp", "xfreerdp", "FreeRDP: 10.0.0.5"), true},
        {app("xfreerdp3", "xfreerdp3", ""), true},
        {app("wlfreerdp", "", ""), true},
        {app("sdl-freerdp", "", ""), true},
        {app("org.remmina.Remmina", "org.remmina.Remmina", "10.0.0.5 - Remmina"), true},
        {app("Remmina", "remmina", ""), true},
        {app("rdesktop", "rdesktop", ""), true},
        {app("krdc", "krdc", ""), true},
        {app("Vinagre", "vinagre", ""), true},
        {app("org.gnome.Connections", "gnome-connections", ""), true},
        {app("Gnome-connections", "", ""), true},
        // Session windows without a class.
        {app("", "", "FreeRDP: server.example"), true},
        {app("", "", "rdesktop - server.example"), true},
        // Not clients.
        {app("firefox", "Navigator", "remmina - Search results"), false},
        {app("Gedit", "gedit", "notes about xfreerdp.txt"), false},
        {app("Windows Application Manager", "", ""), false},
        {app("Quillmarsh", "quillmarsh", "Quillmarsh"), false},
        {app("", "", ""), false},
    };
    for (const Case& c : cases) {
        // Failures are traced as name|instance|title.
        SCOPED_TRACE(
            (c.app.name + QLatin1Char('|') + c.app.bundleId + QLatin1Char('|') + c.app.windowTitle).toStdString());
        EXPECT_EQ(RemoteDesktop::isClient(c.app), c.isClient);
    }
}

} // namespace
