/*
 * Sets font, palette and style sheet on the whole application in one call, then signals that they
 * are in place.
 */
#include "platform/ui/application_theme.h"

#include <QApplication>

namespace {

AppBarTheme &installedAppBarTheme()
{
    static AppBarTheme theme;
    return theme;
}

} // namespace

void ApplicationTheme::apply(const QPalette &palette, const QString &styleSheet, const QFont &font,
                             const AppBarTheme &appBar)
{
    // Stored before the calls that restyle widgets, so that code they trigger already reads the
    // new bar theme.
    installedAppBarTheme() = appBar;
    QApplication::setFont(font);
    QApplication::setPalette(palette);
    qApp->setStyleSheet(styleSheet);
    Q_EMIT notifier().applied();
}

const AppBarTheme &ApplicationTheme::appBarTheme()
{
    return installedAppBarTheme();
}

ApplicationTheme &ApplicationTheme::notifier()
{
    static ApplicationTheme instance;
    return instance;
}
