#pragma once

#include <chrono>
#include <functional>

class QWidget;

// Runs `then` once, on the turn of the event loop after the shown top-level
// `window` is first exposed (so its first frame is drawn before), or after
// `latest` when it is not exposed by then (a window started hidden or on a
// server that never exposes it). Nothing runs when the window goes first.
void afterFirstFrame(QWidget *window, std::function<void()> then,
                     std::chrono::milliseconds latest = std::chrono::seconds(1));
