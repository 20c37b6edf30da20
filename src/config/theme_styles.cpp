/*
 * Builds the client's fonts, palette and style sheet, taking most colours from AppColors. Colours
 * are read at the moment of the call and returned as plain values, so after a change of brightness
 * the palette and the style sheet have to be built and installed again. textColor and dividerColor
 * stand between AppColors and the palette, the app bar and the style sheet, because dark mode has
 * its own values for both.
 */
#include "config/theme_styles.h"
#include "config/theme_palette.h"

namespace {

// Starts from baseFont, so the families stay the same and only its size and weight are replaced.
QFont sized(int pixelSize, int weight)
{
    QFont font = AppTheme::baseFont();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QString rgb(const QColor &color)
{
    // HexArgb writes the alpha first, as #aarrggbb, the order Qt style sheets read. Translucent
    // colours therefore survive: white at alpha 0.28 becomes #47ffffff.
    return color.name(QColor::HexArgb);
}

} // namespace

QFont AppTheme::baseFont()
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    // Characters missing from the first family are looked for in the second.
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans")});
    font.setPixelSize(14);
    return font;
}

QFont AppTheme::titleLarge()
{
    return sized(20, QFont::ExtraBold);
}
QFont AppTheme::bodyLarge()
{
    return sized(15, QFont::Normal);
}
QFont AppTheme::bodyMedium()
{
    return sized(14, QFont::Normal);
}

QColor AppTheme::textColor()
{
    // Dark mode uses pure white here, not textPrimary's slightly grey 0xFFE7E9EA.
    return AppColors::isDark() ? QColor(Qt::white) : AppColors::textPrimary();
}

QColor AppTheme::dividerColor()
{
    // The dark value is a neutral grey that differs from borderLight's 0xFF2F3336.
    return AppColors::isDark() ? QColor::fromRgba(0xFF2A2A2A) : AppColors::borderLight();
}

QColor AppTheme::cardColor()
{
    // The dark value equals that of backgroundSecondary, but the light one is pure white instead
    // of 0xFFF7F9F9, so the two are not interchangeable.
    return QColor::fromRgba(AppColors::isDark() ? 0xFF16181C : 0xFFFFFFFF);
}

AppBarTheme AppTheme::appBarTheme()
{
    AppBarTheme theme;
    theme.background = AppColors::background();
    theme.foreground = textColor();
    theme.shadow = dividerColor();
    theme.titleFont = sized(20, QFont::ExtraBold);
    // Copied from foreground, which therefore has to be set first.
    theme.titleColor = theme.foreground;
    return theme;
}

QPalette AppTheme::palette()
{
    QPalette palette;
    const QColor text = textColor();
    palette.setColor(QPalette::Window, AppColors::background());
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, AppColors::surface());
    palette.setColor(QPalette::AlternateBase, AppColors::backgroundSecondary());
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, AppColors::textTertiary());
    palette.setColor(QPalette::Button, AppColors::surface());
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, AppColors::accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, AppColors::accent());
    palette.setColor(QPalette::Mid, AppColors::borderLight());
    palette.setColor(QPalette::Midlight, AppColors::dragHandle());
    palette.setColor(QPalette::Dark, AppColors::borderDivider());
    palette.setColor(QPalette::ToolTipBase, QColor::fromRgba(snackBarRgb));
    palette.setColor(QPalette::ToolTipText, Qt::white);
    // setColor without a group sets the active, inactive and disabled colours together, so these
    // three lines must follow the general ones or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, AppColors::textTertiary());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, AppColors::textTertiary());
    palette.setColor(QPalette::Disabled, QPalette::Text, AppColors::textTertiary());
    return palette;
}

// Primary buttons and text fields opt in through the "role" property, so
// small buttons in rows keep the platform look.
QString AppTheme::styleSheet()
{
    const QString border = rgb(dividerColor());
    const QString text = rgb(textColor());
    // The places are filled by position: %1 accent, %2 disabled button, %3 border, %5 menu
    // background, %7 selected menu item, and the text colour for %4, %6 and %8. A new argument has
    // to keep this order.
    return QStringLiteral(
               "QPushButton[role=\"primary\"] { background: %1; color: #ffffff; border: none; border-radius: 24px;"
               " min-height: 48px; padding: 0 20px; font-weight: 600; }"
               "QPushButton[role=\"primary\"]:disabled { background: %2; }"
               "QLineEdit[role=\"field\"] { border: 1px solid %3; border-radius: 24px; padding: 14px 20px;"
               " background: transparent; color: %4; }"
               "QLineEdit[role=\"field\"]:focus { border-color: %1; }"
               "QMenu { background: %5; color: %6; border: 1px solid %3; padding: 4px 0; }"
               "QMenu::item { padding: 8px 24px; }"
               "QMenu::item:selected { background: %7; }"
               "QLabel#dialogTitle { color: %8; }")
               .arg(rgb(AppColors::accent()), rgb(AppColors::textTertiary()), border, text,
                    AppColors::isDark() ? QStringLiteral("#ff202327") : QStringLiteral("#ffffffff"), text,
                    rgb(AppColors::selectionHighlight()), text)
           + scrollBarStyle();
}

// One thin, flat bar for every scrolling view: a plain rounded handle on no
// groove and no arrow buttons, cheap to paint on every scrolled frame.
QString AppTheme::scrollBarStyle()
{
    // The handle is the text colour made translucent, so it shows on light and dark pages alike;
    // hovering or pressing raises its alpha from 0.28 to 0.45.
    QColor handle = textColor();
    handle.setAlphaF(0.28);
    QColor hovered = textColor();
    hovered.setAlphaF(0.45);
    // %1 serves as the width of the vertical bar and the height of the horizontal one. The minimum
    // of 32px keeps the handle large enough to grab when the content is very long.
    return QStringLiteral("QScrollBar:vertical { width: %1px; background: transparent; border: none; margin: 0; }"
                          "QScrollBar:horizontal { height: %1px; background: transparent; border: none; margin: 0; }"
                          "QScrollBar::handle { background: %2; border: none; border-radius: 3px; margin: 1px; }"
                          "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %3; }"
                          "QScrollBar::handle:vertical { min-height: 32px; }"
                          "QScrollBar::handle:horizontal { min-width: 32px; }"
                          "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none;"
                          " background: none; }"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(QString::number(scrollBarWidth), rgb(handle), rgb(hovered));
}
