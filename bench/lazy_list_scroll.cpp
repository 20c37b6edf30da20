#include "memory_photos.h"
#include "platform/ui/images/image_cache.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/text/plain_label.h"
#include "scroll_through.h"
#include "widgets/post/post_card_row.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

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
// one to four pictures on three posts of four, in the feed's own row: it
// holds the card of the post it is bound to and builds another on rebinding.
class PostCardRows : public LazyListAdapter {
public:
    int count() const override { return 1'000; }

    QWidget *createRow(int) override { return new PostCardRow(PostCardServices{}); }

    void bindRow(QWidget *row, int index) override { static_cast<PostCardRow *>(row)->bind(post(index), {}); }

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
