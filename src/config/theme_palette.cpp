/*
 * Keeps two process-wide brightness values: the one the colours answer for, and the platform's
 * own. setPlatformBrightness changes only the second, so the colours follow a platform switch only
 * after another syncThemeMode. The colour getters hand a light and a dark value to pick, which
 * chooses at the moment of the call; a QColor that a view has kept does not change later.
 */
#include "config/theme_palette.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

// Light until the first syncThemeMode. Returned by reference so that callers can assign through
// it.
Brightness &currentBrightness()
{
    static Brightness brightness = Brightness::Light;
    return brightness;
}

// At first read from the platform's own palette, taken before the client
// installs its own; afterwards whatever the platform reported last.
Brightness &knownPlatformBrightness()
{
    // A window darker than its text means a dark platform: black (lightness 0) behind white (255)
    // gives Dark, and equal values give Light.
    static Brightness brightness = [] {
        const QPalette palette = QGuiApplication::palette();
        return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness()
                   ? Brightness::Dark
                   : Brightness::Light;
    }();
    return brightness;
}

} // namespace

void AppColors::syncThemeMode(ThemeMode mode)
{
    syncThemeMode(mode, platformBrightness());
}

void AppColors::syncThemeMode(ThemeMode mode, Brightness platformBrightness)
{
    switch (mode) {
    case ThemeMode::Dark:
        currentBrightness() = Brightness::Dark;
        break;
    case ThemeMode::Light:
        currentBrightness() = Brightness::Light;
        break;
    case ThemeMode::System:
        currentBrightness() = platformBrightness;
        break;
    }
}

Brightness AppColors::platformBrightness()
{
    return knownPlatformBrightness();
}

void AppColors::setPlatformBrightness(Brightness brightness)
{
    knownPlatformBrightness() = brightness;
}

bool AppColors::isDark()
{
    return currentBrightness() == Brightness::Dark;
}

// The values are 0xAARRGGBB and fromRgba keeps the alpha byte, so a colour written without the
// leading FF would be fully transparent.
QColor AppColors::pick(QRgb light, QRgb dark)
{
    return QColor::fromRgba(isDark() ? dark : light);
}

QColor AppColors::background()
{
    return pick(0xFFFFFFFF, 0xFF000000);
}
QColor AppColors::surface()
{
    return pick(0xFFF7F9F9, 0xFF202327);
}
QColor AppColors::backgroundSecondary()
{
    return pick(0xFFF7F9F9, 0xFF16181C);
}
QColor AppColors::textPrimary()
{
    return pick(0xFF0F1419, 0xFFE7E9EA);
}
QColor AppColors::textSecondary()
{
    return pick(0xFF536471, 0xFFB0B8C1);
}
QColor AppColors::textTertiary()
{
    return pick(0xFF8B98A5, 0xFF71767B);
}
QColor AppColors::borderLight()
{
    return pick(0xFFEFF3F4, 0xFF2F3336);
}
QColor AppColors::borderDivider()
{
    return pick(0xFFE0E0E0, 0xFF2A2F33);
}
QColor AppColors::dragHandle()
{
    return pick(0xFFCBD5E1, 0xFF536471);
}
QColor AppColors::selectionHighlight()
{
    return pick(0xFFE8F0FE, 0xFF102A43);
}
