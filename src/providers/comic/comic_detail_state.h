#pragma once

#include "models/comic_event.h"

#include <QString>

#include <optional>

// The event page as shown: loading, an error text, or the event.
struct ComicDetailState {
    std::optional<ComicEvent> event{};
    bool isLoading = true;
    std::optional<QString> error{};
};
