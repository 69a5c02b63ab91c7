// Build tool: renders the window's SVG images into PNGs of the given sizes, so that the program draws them without
// loading an SVG renderer.
//   quillmarsh-render-icons OUTPUT_FOLDER "16 32 ..." IMAGE.svg...   writes OUTPUT_FOLDER/IMAGE-SIZE.png
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: quillmarsh-render-icons OUTPUT_FOLDER SIZES IMAGE.svg...\n");
        return 2;
    }
    const QDir output(arguments.at(1));
    if (!output.exists() && !QDir().mkpath(output.path())) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(output.path()));
        return 1;
    }
    QList<int> sizes;
    for (const QString& size : arguments.at(2).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int value = size.toInt(&ok);
        if (!ok || value <= 0) {
            std::fprintf(stderr, "not a size: %s\n", qPrintable(size));
            return 2;
        }
        sizes.append(value);
    }
    for (qsizetype i = 3; i < arguments.size(); ++i) {
        const QString source = arguments.at(i);
        const QIcon icon(source);
        for (const int size : sizes) {
            // Exactly the size asked for: a smaller pixmap would be scaled up by whatever shows it.
            QImage image = icon.pixmap(QSize(size, size)).toImage();
            if (image.isNull() || image.size() != QSize(size, size)) {
                std::fprintf(stderr, "cannot render %s at %d px (is the SVG image plugin installed?)\n",
                             qPrintable(source), size);
                return 1;
            }
            const QString target =
                output.filePath(QStringLiteral("%1-%2.png").arg(QFileInfo(source).completeBaseName()).arg(size));
            if (!image.save(target, "PNG")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
                return 1;
            }
        }
    }
    return 0;
}
