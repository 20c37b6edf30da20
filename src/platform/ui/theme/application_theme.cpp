/*
 * Installs the app bar look, font, palette and style sheet on the running application, then emits
 * applied on a single shared notifier so that views which colour themselves can follow.
 */
#include "platform/ui/theme/application_theme.h"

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
    // Stored before the signal, so a listener that reads appBarTheme() gets the new look.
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

bool ApplicationTheme::platformPaletteIsDark()
{
    // Roles the client set hide the platform's; a palette that sets none
    // resolves to the platform's own.
    const QPalette installed = QGuiApplication::palette();
    // An empty palette lets the platform's show through; the installed one is put back right after
    // the reading.
    if (installed.resolveMask() != 0)
        QApplication::setPalette(QPalette());
    const QPalette platform = QGuiApplication::palette();
    if (installed.resolveMask() != 0)
        QApplication::setPalette(installed);
    // Dark means the background is less light than its text: 40 against 230 gives true.
    return platform.color(QPalette::Window).lightness() < platform.color(QPalette::WindowText).lightness();
}

ApplicationTheme &ApplicationTheme::notifier()
{
    static ApplicationTheme instance;
    return instance;
}
