#pragma once

#include "platform/ui/images/network_image_view.h"

#include <QSignalSpy>

namespace testing_support {

// Spins the event loop until the view reaches the state; false when it stops
// changing for five seconds first.
inline bool waitForState(NetworkImageView &view, NetworkImageView::State state)
{
    QSignalSpy changed(&view, &NetworkImageView::stateChanged);
    while (view.state() != state)
        if (!changed.wait(5000))
            return false;
    return true;
}

} // namespace testing_support
