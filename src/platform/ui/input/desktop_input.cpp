/*
 * Runs the input installers in a fixed order; Qt calls an object's event filters last installed
 * first, so back navigation comes after any application filter added later.
 */
#include "platform/ui/input/desktop_input.h"

#include "platform/ui/input/back_navigation.h"
#include "platform/ui/input/enter_presses_buttons.h"
#include "platform/ui/input/pointer_menus.h"
#include "platform/ui/input/refresh_keys.h"
#include "platform/ui/input/scroll_keys.h"
#include "platform/ui/input/wheel_scrolling.h"

void installDesktopInput()
{
    BackNavigation::install();
    EnterPressesButtons::install();
    RefreshKeys::install();
    PointerMenus::install();
    ScrollKeys::install();
    WheelScrolling::install();
}
