/*
 * Keeps released cores in a deque used as a stack at the front and trimmed at the back, while _out
 * counts the cores on loan.
 */
#include "video/player_pool.h"

#include "video/video_player_core.h"

// A negative limit becomes 0; otherwise the trimming loop in release() would go on past an empty
// deque.
PlayerPool::PlayerPool(int max) : _max(qMax(0, max)) {}

PlayerPool::~PlayerPool()
{
    for (const _PoolEntry &entry : _idle)
        entry.core->dispose();
}

std::shared_ptr<VideoPlayerCore> PlayerPool::acquire()
{
    ++_out;
    if (_idle.empty())
        return VideoPlayerCore::create();
    std::shared_ptr<VideoPlayerCore> core = std::move(_idle.front().core);
    _idle.pop_front();
    return core;
}

void PlayerPool::release(std::shared_ptr<VideoPlayerCore> core)
{
    if (!core)
        return;
    --_out;
    if (core->isDisposed())
        return;
    core->pause();
    _idle.push_front(_PoolEntry{std::move(core)});
    // With a limit of 3, releasing A, B, C and D in turn leaves D, C, B and disposes A; a limit of
    // 0 disposes the core just released.
    while (int(_idle.size()) > _max) {
        std::shared_ptr<VideoPlayerCore> oldest = std::move(_idle.back().core);
        _idle.pop_back();
        oldest->dispose();
    }
}

QString PlayerPool::toString() const
{
    return QStringLiteral("PlayerPool(out: %1, idle: %2, max: %3)").arg(_out).arg(_idle.size()).arg(_max);
}

PlayerPool &videoPlayerPool()
{
    static PlayerPool *pool = new PlayerPool(3); // never torn down: its players may outlive the event loop
    return *pool;
}
