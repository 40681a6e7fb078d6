// Build-time helper: renders an SVG file to square PNG files of the sizes given.
//   tessel-svg2png INPUT.svg OUTPUT_FOLDER SIZE...   writes OUTPUT_FOLDER/SIZExSIZE.png
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

// Exits with 2 for a usage error (too few arguments or a bad size) and with 1 for an unreadable
// SVG or a failed write. Sizes are handled in the order given, so files written before a bad size
// stay on disk.
int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("Usage: tessel-svg2png INPUT.svg OUTPUT_FOLDER SIZE...\n", stderr);
        return 2;
    }
    // The offscreen platform lets QGuiApplication start without a display; a platform already set
    // in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "tessel-svg2png: %s is no valid SVG file\n", argv[1]);
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    // mkpath also creates missing parent folders; its result is not checked, so a folder that
    // cannot be made shows up as a failed save.
    QDir().mkpath(out.path());
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size > 4096) {
            std::fprintf(stderr, "tessel-svg2png: '%s' is no size\n", argv[i]);
            return 2;
        }
        // Premultiplied ARGB filled with transparent keeps every pixel the SVG does not cover
        // clear; render() without bounds draws over the whole square image.
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        const QString path = out.filePath(QString("%1x%1.png").arg(size));
        if (!image.save(path)) {
            std::fprintf(stderr, "tessel-svg2png: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
