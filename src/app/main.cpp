#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("karvo"));
    QApplication::setOrganizationName(QStringLiteral("karvo"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("卡沃"));
    window.resize(1200, 800);
    window.show();
    return app.exec();
}
