#pragma once

#include "peak_memory.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "support/painted_area.h"

#include <QCoreApplication>
#include <QScrollBar>

#include <chrono>
#include <functional>

#include <benchmark/benchmark.h>

// Scrolls `view` from the top to the bottom once per iteration; each frame
// lets pending work run (pictures arriving), moves the list by a third of its
// height, lays out the rows that come into view and paints what the step left
// to paint into the window's surface, as the application's event loop does
// (the view's window must be shown). `aliveCount` reports the views of
// interest alive after each frame. At the end, `waitForMore` (when given) may
// wait, untimed, for more rows; it answers false when no more will come.
// `painted_share` is the part of the viewport's area painted per frame on
// average.
inline void scrollThrough(benchmark::State &state, LazyListView &view, const std::function<int()> &aliveCount,
                          const std::function<bool()> &waitForMore = {})
{
    QScrollBar *bar = view.verticalScrollBar();
    testing_support::PaintedArea painted(view.viewport());
    qint64 frames = 0;
    double totalMs = 0;
    double worstMs = 0;
    int maxRowWidgets = 0;
    int maxAlive = 0;
    double paintedInFrames = 0;
    for (auto _ : state) {
        bar->setValue(0);
        while (bar->value() < bar->maximum() || (waitForMore && waitForMore())) {
            const qint64 paintedBefore = painted.pixels;
            const auto start = std::chrono::steady_clock::now();
            QCoreApplication::processEvents();
            // Outside a running event loop deleteLater() waits for one: deliver the
            // deletions as the application's loop would between frames.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            bar->setValue(bar->value() + view.viewport()->height() / 3);
            // The window's paint of this step, which the loop would deliver next.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            totalMs += ms;
            paintedInFrames += double(painted.pixels - paintedBefore);
            worstMs = qMax(worstMs, ms);
            maxRowWidgets = qMax(maxRowWidgets, view.rowWidgetCount());
            maxAlive = qMax(maxAlive, aliveCount());
            ++frames;
        }
    }
    const QSize viewport = view.viewport()->size();
    state.counters["frames"] = double(frames);
    state.counters["mean_frame_ms"] = totalMs / double(qMax<qint64>(1, frames));
    state.counters["worst_frame_ms"] = worstMs;
    state.counters["painted_share"] =
        paintedInFrames / (double(qMax<qint64>(1, frames)) * qMax(1, viewport.width() * viewport.height()));
    state.counters["row_widgets_max"] = maxRowWidgets;
    state.counters["alive_max"] = maxAlive;
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}
