#include "app/application_identity.h"

#include "config/build_config.h"

#include <QApplication>

void ApplicationIdentity::apply()
{
    QApplication::setApplicationName(QStringLiteral("karvo"));
    QApplication::setOrganizationName(QStringLiteral("karvo"));
    QGuiApplication::setDesktopFileName(desktopId());
    QGuiApplication::setWindowIcon(icon());
}

QString ApplicationIdentity::desktopId()
{
    return QStringLiteral(KARVO_APP_ID);
}

QIcon ApplicationIdentity::icon()
{
    return QIcon(QStringLiteral(":/app/karvo.svg"));
}
