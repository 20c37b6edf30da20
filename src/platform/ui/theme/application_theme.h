#pragma once

#include "platform/ui_bridge/app_bar_theme.h"

#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>

// Installs a look on the whole application at run time: every open window
// repaints with the new palette, style sheet and font at once, and views that
// colour themselves (see followTheme) are told to do it again.
class ApplicationTheme : public QObject {
    Q_OBJECT
public:
    static void apply(const QPalette &palette, const QString &styleSheet, const QFont &font, const AppBarTheme &appBar);

    // The app bars' part of the look installed last.
    static const AppBarTheme &appBarTheme();

    // Whether the platform's own palette is a dark one, whatever look the
    // client installed over it. Reading it sets the client's palette aside for
    // a moment (the toolkit offers no other way), so call it only when the
    // platform announces a change of its theme.
    static bool platformPaletteIsDark();

    // Emits `applied` after each look is installed.
    static ApplicationTheme &notifier();

Q_SIGNALS:
    void applied();

private:
    ApplicationTheme() = default;
};
