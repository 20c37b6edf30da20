/*
 * Applies the four parts of AppTheme's look in a single call.
 */
#include "app/app_look.h"

#include "config/theme_styles.h"
#include "platform/ui/theme/application_theme.h"

void installAppLook()
{
    ApplicationTheme::apply(AppTheme::palette(), AppTheme::styleSheet(), AppTheme::baseFont(), AppTheme::appBarTheme());
}
