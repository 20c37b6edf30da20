/*
 * Wraps the full-screen page in a route whose factory keeps the core and exit callback by value
 * but the clock by reference, so the clock must outlive the route.
 */
#include "video/fullscreen_video_route.h"

#include "video/fullscreen_video_page.h"

FullscreenVideoRoute::FullscreenVideoRoute(std::shared_ptr<VideoPlayerCore> core, bool isPlaying,
                                           std::function<void(bool)> onExit, Clock &clock)
    : PageRoute(RouteSettings{QStringLiteral("/video/fullscreen")},
                [core, isPlaying, onExit, &clock] { return new FullscreenVideoPage(core, isPlaying, onExit, clock); })
{
    PageTransition transition = PageTransition::fade();
    transition.duration = openingDuration;
    transition.reverseDuration = closingDuration;
    setTransition(transition);
}
