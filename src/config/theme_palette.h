#pragma once

#include <QColor>

enum class ThemeMode { System, Light, Dark };
enum class Brightness { Light, Dark };

// The client's colours. Every getter answers for one process-wide brightness,
// which changes only through syncThemeMode (the root view calls it whenever the
// theme mode changes, and with the mode System whenever the platform turns
// light or dark), so every view built afterwards reads the same palette.
class AppColors {
public:
    static constexpr QRgb accentRgb = 0xFF1D9BF0;

    // With System the platform's brightness of this moment decides.
    static void syncThemeMode(ThemeMode mode);
    static void syncThemeMode(ThemeMode mode, Brightness platformBrightness);
    // The platform's brightness: read from its palette at first use, then as
    // reported whenever the platform switches between light and dark.
    static Brightness platformBrightness();
    static void setPlatformBrightness(Brightness brightness);

    static bool isDark();
    static QColor accent() { return QColor::fromRgba(accentRgb); }
    static QColor background();
    static QColor surface();
    static QColor backgroundSecondary();
    static QColor textPrimary();
    static QColor textSecondary();
    static QColor textTertiary();
    static QColor borderLight();
    static QColor borderDivider();
    static QColor dragHandle();
    static QColor selectionHighlight();

private:
    static QColor pick(QRgb light, QRgb dark);
};
