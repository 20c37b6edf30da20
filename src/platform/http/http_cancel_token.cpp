/*
 * Latches cancellation: the first cancel runs the registered listeners, and later calls do
 * nothing.
 */
#include "platform/http/http_cancel_token.h"

#include <algorithm>

void HttpCancelToken::cancel()
{
    if (_cancelled)
        return;
    _cancelled = true;
    // The flag is set and the list moved out before any call, so a listener may cancel again or
    // remove itself without disturbing this loop.
    auto listeners = std::move(_listeners);
    _listeners.clear();
    for (auto &[id, listener] : listeners)
        listener();
}

int HttpCancelToken::addListener(std::function<void()> listener)
{
    if (_cancelled) {
        listener();
        return -1;
    }
    _listeners.emplace_back(++_nextId, std::move(listener));
    return _nextId;
}

void HttpCancelToken::removeListener(int id)
{
    std::erase_if(_listeners, [id](const auto &entry) { return entry.first == id; });
}
