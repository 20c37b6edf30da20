// Renders an SVG into a square PNG of the given size:
//   karvo_svg_to_png <input.svg> <size> <output.png>
// The installed icon's bitmaps are made with it at build time, with the same
// renderer that draws the window icon, so every size shows the same drawing.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool sized = false;
    const int size = args.size() == 4 ? args.at(2).toInt(&sized) : 0;
    if (!sized || size <= 0) {
        std::fputs("usage: karvo_svg_to_png <input.svg> <size> <output.png>\n", stderr);
        return 2;
    }
    QSvgRenderer renderer(args.at(1));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "karvo_svg_to_png: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    if (!image.save(args.at(3), "PNG")) {
        std::fprintf(stderr, "karvo_svg_to_png: cannot write %s\n", qPrintable(args.at(3)));
        return 1;
    }
    return 0;
}
