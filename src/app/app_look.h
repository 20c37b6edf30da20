#pragma once

// Installs the client's look for AppColors' current brightness on the whole
// application: palette, style sheet, font and the app bars' theme.
void installAppLook();
