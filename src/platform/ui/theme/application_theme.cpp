#include "platform/ui/theme/application_theme.h"

#include <QApplication>

void ApplicationTheme::apply(const QPalette &palette, const QString &styleSheet, const QFont &font)
{
    QApplication::setFont(font);
    QApplication::setPalette(palette);
    qApp->setStyleSheet(styleSheet);
    Q_EMIT notifier().applied();
}

ApplicationTheme &ApplicationTheme::notifier()
{
    static ApplicationTheme instance;
    return instance;
}
