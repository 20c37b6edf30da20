#include "memory_photos.h"
#include "peak_memory.h"
#include "platform/ui/images/image_cache.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/text/plain_label.h"
#include "widgets/post_card.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <chrono>
#include <functional>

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

// Scrolls `view` from the top to the bottom once per iteration; each frame
// moves the list by a third of its height, lets pending work run (pictures
// arriving), lays out the rows that come into view and paints the viewport.
// `aliveCount` reports the views of interest alive after each frame.
void scrollThrough(benchmark::State &state, LazyListView &view, const std::function<int()> &aliveCount)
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
        while (bar->value() < bar->maximum()) {
            const auto start = std::chrono::steady_clock::now();
            QCoreApplication::processEvents();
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

// The raw figure: 10,000 plain rows.
void BM_LazyListScrollThrough(benchmark::State &state)
{
    MixedRows rows;
    LazyListView view;
    view.resize(480, 900);
    view.setEstimatedRowHeight(120);
    view.setAdapter(&rows);
    view.show();
    scrollThrough(state, view, [&view] { return view.rowWidgetCount(); });
}
BENCHMARK(BM_LazyListScrollThrough)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int cardPhotos = 12;

const QHash<QString, QByteArray> &cardPhotoBytes()
{
    static const QHash<QString, QByteArray> all = [] {
        QHash<QString, QByteArray> made;
        for (int i = 0; i < cardPhotos; ++i)
            made.insert(QStringLiteral("https://media.karvo.test/cards/%1.jpg").arg(i), benchPhoto(i, {1080, 810}));
        return made;
    }();
    return all;
}

// 1,000 posts as a timeline shows them: text with a topic and a mention, and
// one to four pictures on three posts of four. A row holds the card of the
// post it is bound to; binding it to another post builds that post's card.
class PostCardRows : public LazyListAdapter {
public:
    int count() const override { return 1'000; }

    QWidget *createRow(int) override
    {
        auto *row = new QWidget;
        (new QVBoxLayout(row))->setContentsMargins(0, 0, 0, 0);
        return row;
    }

    void bindRow(QWidget *row, int index) override
    {
        delete row->findChild<PostCard *>(QString(), Qt::FindDirectChildrenOnly);
        row->layout()->addWidget(new PostCard(post(index), {}, std::nullopt, PostCard::Services{}, row));
    }

private:
    static Post post(int index)
    {
        Post post;
        post.id = index + 1;
        post.userId = 1 + index % 17;
        User author;
        author.id = post.userId;
        author.username = QStringLiteral("user%1").arg(post.userId);
        author.displayName = QStringLiteral("漫展日记%1").arg(post.userId);
        post.author = author;
        post.content = QStringLiteral("第%1条：今天的 #漫展 人很多，感谢 @xiaoyu 帮忙拍照，排队两个小时终于进场。")
                           .arg(index)
                           .repeated(1 + index % 3);
        post.likeCount = index * 37;
        post.commentCount = index % 5;
        post.viewCount = index * 1'013;
        post.createdAt = QDateTime::currentDateTime().addSecs(-60 * index);
        if (index % 4 != 3) {
            QStringList images;
            for (int i = 0; i <= index % 4; ++i)
                images.append(QStringLiteral("https://media.karvo.test/cards/%1.jpg").arg((index + i) % cardPhotos));
            post.images = images;
        }
        return post;
    }
};

// 1,000 post cards with pictures served from memory (decoded on the image
// cache's worker threads) in the same list and window as the plain rows.
void BM_PostCardScrollThrough(benchmark::State &state)
{
    QTemporaryDir disk;
    ImageCache cache(std::make_shared<MemoryFetcher>(cardPhotoBytes()),
                     {96LL * 1024 * 1024, disk.path(), 256LL * 1024 * 1024});
    ImageCache::setInstance(&cache);
    {
        PostCardRows rows;
        LazyListView view;
        view.resize(480, 900);
        view.setEstimatedRowHeight(400);
        view.setAdapter(&rows);
        view.show();
        scrollThrough(state, view, [&view] { return int(view.findChildren<PostCard *>().size()); });
    }
    ImageCache::setInstance(nullptr);
}
BENCHMARK(BM_PostCardScrollThrough)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
