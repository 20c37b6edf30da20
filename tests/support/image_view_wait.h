#pragma once

#include "platform/ui/images/network_image_view.h"
#include "support/fake_backend/wait_until.h"

#include <QAbstractAnimation>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>

namespace testing_support {

// Spins the event loop until the view reaches the state; false as soon as it
// settles in another one (the picture failed while the test waited for it to
// show, say). However slow the machine, it waits on the view, not on a clock:
// the limit only ends a view that never settles, before the test's own does.
inline bool waitForState(NetworkImageView &view, NetworkImageView::State state)
{
    using State = NetworkImageView::State;
    QSignalSpy changed(&view, &NetworkImageView::stateChanged);
    QDeadlineTimer hang(std::chrono::seconds(45));
    while (view.state() != state) {
        const State now = view.state();
        if (now == State::Loaded || now == State::Failed || hang.hasExpired())
            return false;
        changed.wait(int(hang.remainingTime()));
    }
    return true;
}

// Waits until no picture shown below `root` is loading and at least `atLeastLoaded`
// of them show, then runs their fade-ins to the end; false when that never came.
inline bool picturesSettled(QWidget &root, int atLeastLoaded = 0)
{
    const bool arrived = waitUntil([&root, atLeastLoaded] {
        int loaded = 0;
        for (const NetworkImageView *view : root.findChildren<NetworkImageView *>()) {
            // A hidden view (on a tab not shown) loads only once it is shown and sized.
            if (!view->isVisibleTo(&root))
                continue;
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
