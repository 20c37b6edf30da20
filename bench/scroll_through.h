#pragma once

#include "peak_memory.h"
#include "platform/ui/lists/lazy_list_view.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <chrono>
#include <functional>

#include <benchmark/benchmark.h>

// Scrolls `view` from the top to the bottom once per iteration; each frame
// moves the list by a third of its height, lets pending work run (pictures
// arriving), lays out the rows that come into view and paints the viewport.
// `aliveCount` reports the views of interest alive after each frame. At the
// end, `waitForMore` (when given) may wait, untimed, for more rows; it
// answers false when no more will come.
inline void scrollThrough(benchmark::State &state, LazyListView &view, const std::function<int()> &aliveCount,
                          const std::function<bool()> &waitForMore = {})
{
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar *bar = view.verticalScrollBar();
    qint64 frames = 0;
    double totalMs = 0;
    double worstMs = 0;
    int maxRowWidgets = 0;
    int maxAlive = 0;
    for (auto _ : state) {
        bar->setValue(0);
        while (bar->value() < bar->maximum() || (waitForMore && waitForMore())) {
            const auto start = std::chrono::steady_clock::now();
            QCoreApplication::processEvents();
            // Outside a running event loop deleteLater() waits for one: deliver the
            // deletions as the application's loop would between frames.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            bar->setValue(bar->value() + view.viewport()->height() / 3);
            QPainter painter(&frame);
            view.viewport()->render(&painter);
            painter.end();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            totalMs += ms;
            worstMs = qMax(worstMs, ms);
            maxRowWidgets = qMax(maxRowWidgets, view.rowWidgetCount());
            maxAlive = qMax(maxAlive, aliveCount());
            ++frames;
        }
    }
    state.counters["frames"] = double(frames);
    state.counters["mean_frame_ms"] = totalMs / double(qMax<qint64>(1, frames));
    state.counters["worst_frame_ms"] = worstMs;
    state.counters["row_widgets_max"] = maxRowWidgets;
    state.counters["alive_max"] = maxAlive;
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}
