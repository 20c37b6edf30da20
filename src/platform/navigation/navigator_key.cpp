/*
 * Empties the key by pointer identity, so a navigator already replaced changes nothing.
 */
#include "platform/navigation/navigator_key.h"

void NavigatorKey::detach(RouteNavigator *navigator)
{
    if (_navigator == navigator)
        _navigator = nullptr;
}
