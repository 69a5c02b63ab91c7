// The yardstick of bench/memory/measure: a bare Qt widgets window of about the microphone window's size, doing
// nothing.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    window.resize(220, 120);
    window.show();
    return app.exec();
}
