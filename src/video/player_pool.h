#pragma once

#include <QString>

#include <deque>
#include <memory>

class VideoPlayerCore;

// Lends video cores to inline players and takes them back when the players go,
// keeping at most `max` idle cores alive (paused, still holding their last
// video) so the next player reuses one instead of making a new platform
// player. The core released last is lent first; the one released longest ago
// is disposed first. Every acquisition succeeds: `max` bounds only the idle
// cores. A disposed core handed back is dropped, never kept. UI thread only.
class PlayerPool {
public:
    explicit PlayerPool(int max);
    ~PlayerPool();

    std::shared_ptr<VideoPlayerCore> acquire();
    void release(std::shared_ptr<VideoPlayerCore> core);
    QString toString() const;

    int idleCount() const { return int(_idle.size()); }
    int outCount() const { return _out; }

private:
    struct _PoolEntry {
        std::shared_ptr<VideoPlayerCore> core;
    };

    int _max;
    std::deque<_PoolEntry> _idle; // most recently released first
    int _out = 0;
};

// The application's one pool of video cores, made on first use and kept for
// the whole run; the timeline cards' inline players share it.
PlayerPool &videoPlayerPool();
