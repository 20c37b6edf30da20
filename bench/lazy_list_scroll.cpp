#include "peak_memory.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/text/plain_label.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <chrono>

#include <benchmark/benchmark.h>

namespace {

// Two kinds of rows, like a timeline: wrapped text posts of varying length,
// and posts with a fixed media block and an action button.
class MixedRows : public LazyListAdapter {
public:
    int count() const override { return 10'000; }
    int kindOf(int index) const override { return index % 5 == 0 ? 1 : 0; }

    QWidget *createRow(int kind) override
    {
        auto *row = new QWidget;
        auto *layout = new QVBoxLayout(row);
        auto *text = new PlainLabel(row);
        text->setWordWrap(true);
        text->setObjectName(QStringLiteral("text"));
        layout->addWidget(text);
        if (kind == 1) {
            auto *media = new QWidget(row);
            media->setFixedHeight(200);
            media->setAutoFillBackground(true);
            layout->addWidget(media);
            layout->addWidget(new QPushButton(QStringLiteral("点赞"), row));
        }
        return row;
    }

    void bindRow(QWidget *row, int index) override
    {
        const QString sentence = QStringLiteral("第%1条：今天的漫展人很多，排队两个小时终于进场。").arg(index);
        row->findChild<QLabel *>(QStringLiteral("text"))->setText(sentence.repeated(1 + index % 7));
    }
};

// One iteration scrolls from the top to the bottom of the 10,000 rows; each
// frame moves the list by a third of its height, lays out the rows that come
// into view and paints the viewport.
void BM_LazyListScrollThrough(benchmark::State &state)
{
    MixedRows rows;
    LazyListView view;
    view.resize(480, 900);
    view.setEstimatedRowHeight(120);
    view.setAdapter(&rows);
    view.show();
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar *bar = view.verticalScrollBar();
    qint64 frames = 0;
    double totalMs = 0;
    double worstMs = 0;
    int maxRowWidgets = 0;
    for (auto _ : state) {
        bar->setValue(0);
        while (bar->value() < bar->maximum()) {
            const auto start = std::chrono::steady_clock::now();
            bar->setValue(bar->value() + view.viewport()->height() / 3);
            QPainter painter(&frame);
            view.viewport()->render(&painter);
            painter.end();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            totalMs += ms;
            worstMs = qMax(worstMs, ms);
            maxRowWidgets = qMax(maxRowWidgets, view.rowWidgetCount());
            ++frames;
        }
    }
    state.counters["frames"] = double(frames);
    state.counters["mean_frame_ms"] = totalMs / double(qMax<qint64>(1, frames));
    state.counters["worst_frame_ms"] = worstMs;
    state.counters["row_widgets_max"] = maxRowWidgets;
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}
BENCHMARK(BM_LazyListScrollThrough)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
