#pragma once

#include <QFont>
#include <QPalette>
#include <QString>

// Installs a look on the whole application at run time: every open window
// repaints with the new palette, style sheet and font at once.
class ApplicationTheme {
public:
    static void apply(const QPalette &palette, const QString &styleSheet, const QFont &font);
};
