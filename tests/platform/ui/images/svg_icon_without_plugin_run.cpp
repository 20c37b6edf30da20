// A process that draws icons the way the client does while the toolkit finds its plugins only in the
// folder given as its argument (an empty one: no SVG image plugin), and prints how many came out blank.
#include "platform/ui/images/svg_icon.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv); // the window system's plugin is found before the folder is narrowed
    if (argc != 2)
        return 2;
    QCoreApplication::setLibraryPaths({QString::fromLocal8Bit(argv[1])});
    int blank = 0;
    for (const char *icon : {"assets/icons/refresh.svg", "assets/icons/videocam.svg", "assets/icons/refresh.svg"})
        blank += SvgIcon::pixmap(QString::fromLatin1(icon), {24, 24}, Qt::black).isNull() ? 1 : 0;
    std::printf("blank: %d\n", blank);
    return 0;
}
