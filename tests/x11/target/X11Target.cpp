// A window for the X11 tests to deliver text into: one line edit that reports every change of its text on
// standard output, as "TEXT " and the text in base64 (so that any character survives the line protocol), and every
// key press that reaches it, as "KEY " and the Qt key code. Given a second title, the same process shows a second
// such window (as a terminal or a browser has several), reported as "READY2" and "TEXT2"; closing it destroys its
// X window.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <functional>

namespace {
class KeyReporter : public QObject
{
public:
    explicit KeyReporter(std::function<void(const QByteArray&)> report) : m_report(std::move(report)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            m_report("KEY " + QByteArray::number(static_cast<QKeyEvent*>(event)->key()));
        }
        return false;
    }

private:
    std::function<void(const QByteArray&)> m_report;
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuillmarshTarget"));
    const QStringList args = QApplication::arguments();
    const QString title = args.size() > 1 ? args.at(1) : QStringLiteral("Quillmarsh X11 Target");

    auto report = [](const QByteArray& line) {
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    KeyReporter keys(report);
    const auto makeWindow = [&](QWidget* window, const QString& windowTitle, const QByteArray& suffix) {
        window->setWindowTitle(windowTitle);
        auto* layout = new QVBoxLayout(window);
        auto* edit = new QLineEdit(window);
        edit->setObjectName(QStringLiteral("targetEdit"));
        layout->addWidget(edit);
        window->resize(400, 80);
        edit->installEventFilter(&keys);
        QObject::connect(edit, &QLineEdit::textChanged, edit, [report, suffix](const QString& text) {
            report("TEXT" + suffix + " " + text.toUtf8().toBase64());
        });
        window->show();
        window->activateWindow();
        edit->setFocus();
        report("READY" + suffix + " " + QByteArray::number(window->winId()));
    };
    QWidget window;
    makeWindow(&window, title, {});
    if (args.size() > 2) {
        auto* second = new QWidget;
        second->setAttribute(Qt::WA_DeleteOnClose);
        second->setAttribute(Qt::WA_QuitOnClose, false);
        makeWindow(second, args.at(2), "2");
    }
    return app.exec();
}
