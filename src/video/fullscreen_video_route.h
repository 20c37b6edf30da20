#pragma once

#include "platform/async/clock.h"
#include "platform/ui/navigation/page_route.h"

#include <functional>
#include <memory>

class VideoPlayerCore;

// The route of the full-screen video page: the page fades in over the screen
// below (300 ms) and out again (250 ms).
class FullscreenVideoRoute : public PageRoute {
public:
    static constexpr std::chrono::milliseconds openingDuration{300};
    static constexpr std::chrono::milliseconds closingDuration{250};

    FullscreenVideoRoute(std::shared_ptr<VideoPlayerCore> core, bool isPlaying, std::function<void(bool)> onExit,
                         Clock &clock = Clock::system());
};
