// The limit the client's first window is measured against: a Qt Widgets
// program that shows one label in a window of the client's size, and nothing else.
#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("卡沃"));
    label.setAlignment(Qt::AlignCenter);
    label.resize(1200, 800);
    label.show();
    return app.exec();
}
