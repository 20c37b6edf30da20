#pragma once

#include <functional>
#include <vector>

// Lets a caller abandon a request; the request then fails as cancelled.
class HttpCancelToken {
public:
    void cancel();
    bool isCancelled() const { return _cancelled; }

    // Runs `listener` on cancel (at once when already cancelled). Returns an id for removeListener.
    int addListener(std::function<void()> listener);
    void removeListener(int id);

private:
    bool _cancelled = false;
    int _nextId = 0;
    std::vector<std::pair<int, std::function<void()>>> _listeners;
};
