/*
 * Turns scroll updates into a shown or hidden bar through barVisibleProvider; the position is
 * judged first, then the size and direction of the movement.
 */
#include "utils/bar_scroll_handler.h"

#include "platform/providers/provider_container.h"
#include "providers/home/home_shell_providers.h"

#include <cmath>

namespace {

constexpr double topZone = 5;
constexpr double threshold = 3;

void setBarVisible(ProviderContainer &container, bool visible)
{
    if (container.read(barVisibleProvider) != visible)
        container.readNotifier(barVisibleProvider).setState(visible);
}

} // namespace

bool handleBarScrollNotification(const ScrollUpdate &update, ProviderContainer &container)
{
    if (update.offset <= topZone) {
        setBarVisible(container, true);
        return false;
    }
    const double delta = update.delta.value_or(0);
    // An unknown delta counts as 0 and stops here; a delta of exactly 3 passes but matches neither
    // branch below.
    if (std::abs(delta) < threshold)
        return false;
    if (delta > threshold)
        setBarVisible(container, false);
    else if (delta < -threshold)
        setBarVisible(container, true);
    return false;
}
