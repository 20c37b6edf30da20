#pragma once

#include "platform/ui/images/network_image_view.h"
#include "support/fake_backend/wait_until.h"

#include <QAbstractAnimation>
#include <QSignalSpy>
#include <QVariantAnimation>
#include <QWidget>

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

// Waits until no picture below `root` is loading and at least `atLeastLoaded`
// of them show, then runs their fade-ins to the end; false when that never came.
inline bool picturesSettled(QWidget &root, int atLeastLoaded = 0)
{
    const bool arrived = waitUntil([&root, atLeastLoaded] {
        int loaded = 0;
        for (const NetworkImageView *view : root.findChildren<NetworkImageView *>()) {
            if (view->state() == NetworkImageView::State::Loading)
                return false;
            loaded += view->state() == NetworkImageView::State::Loaded;
        }
        return loaded >= atLeastLoaded;
    });
    for (NetworkImageView *view : root.findChildren<NetworkImageView *>())
        for (QVariantAnimation *fade : view->findChildren<QVariantAnimation *>())
            if (fade->state() == QAbstractAnimation::Running)
                fade->setCurrentTime(fade->duration());
    return arrived;
}

} // namespace testing_support
