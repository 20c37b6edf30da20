#pragma once

#include "platform/ui_bridge/app_bar_theme.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

// The looks built from AppColors for the current brightness: the widget
// palette, the application style sheet, text styles and the app bar. Call
// again after AppColors::syncThemeMode to get the other theme.
class AppTheme {
public:
    static constexpr QRgb snackBarRgb = 0xFF202327;
    static constexpr int scrollBarWidth = 8;

    static QFont baseFont();
    static QFont titleLarge(); // 20, weight 800
    static QFont bodyLarge();  // 15
    static QFont bodyMedium(); // 14
    static QColor textColor();

    static QColor dividerColor();
    static QColor cardColor();
    static AppBarTheme appBarTheme();

    // Roles: Window page background, Base/Button surface, AlternateBase the
    // secondary background, Highlight the accent, Mid borders, Midlight the
    // drag handle, Dark list dividers, ToolTipBase/ToolTipText snack bars.
    static QPalette palette();
    static QString styleSheet();
    // The part of the style sheet that draws every scroll bar.
    static QString scrollBarStyle();
};
