#include <QApplication>
#include <QMainWindow>

#include "platform/Platform.h"
#include "platform/linux/LinuxPlatform.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmarsh"));
    QApplication::setOrganizationName(QStringLiteral("Quillmarsh"));
    QApplication::setQuitOnLastWindowClosed(false);
    Platform::install(makeLinuxPlatform());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quillmarsh"));
    window.resize(320, 200);
    window.show();
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    return app.exec();
}
