#pragma once

#include <optional>

class ProviderContainer;

// One update of a scrolling list: its offset in logical pixels and how much
// it moved in this update (positive towards the end), when known.
struct ScrollUpdate {
    double offset = 0;
    std::optional<double> delta{};
};

// Hides the home bar while the user scrolls towards the end and shows it
// again on a scroll back or near the top; small movements change nothing.
// Always answers false, so the update still reaches other listeners.
bool handleBarScrollNotification(const ScrollUpdate &update, ProviderContainer &container);
