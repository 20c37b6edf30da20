#pragma once

#include "platform/ui/navigation/page_transition.h"

#include <QString>

#include <optional>

// The application navigator's choice for routes that bring no transition of
// their own: the public pages and the home screen always slide in from the
// right; any other page appears at once beside the wide navigation column and
// slides in the narrow layout.
class KarvoPageTransitionsBuilder {
public:
    KarvoPageTransitionsBuilder() = delete;

    static PageTransition build(const PageRoute &route, const QWidget *context);
    // Pages that slide in whatever the layout.
    static bool alwaysSlides(const std::optional<QString> &routeName);
};
