#include "app/application_identity.h"

#include "config/build_config.h"
#include "platform/ui/images/svg_icon.h"

#include <QApplication>

void ApplicationIdentity::apply()
{
    QApplication::setApplicationName(QStringLiteral("karvo"));
    QApplication::setOrganizationName(QStringLiteral("karvo"));
    QGuiApplication::setDesktopFileName(desktopId());
}

void ApplicationIdentity::applyWindowIcon()
{
    // Windows shown before take it as well: the application's icon is every window's that has none of its own.
    QGuiApplication::setWindowIcon(icon());
}

QString ApplicationIdentity::desktopId()
{
    return QStringLiteral(KARVO_APP_ID);
}

QIcon ApplicationIdentity::icon()
{
    // Drawn here at the sizes title bars and task bars show (larger ones come from the installed theme
    // icons the desktop entry names): a QIcon read from the SVG file would load the SVG icon plugin
    // and send it drawn at up to 128 px.
    QIcon icon;
    for (const int side : {16, 24, 32, 48})
        icon.addPixmap(SvgIcon::pixmap(QStringLiteral(":/app/karvo.svg"), QSize(side, side), QColor()));
    return icon;
}
