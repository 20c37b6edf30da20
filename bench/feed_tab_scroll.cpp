#include "memory_photos.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/images/image_cache.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "providers/feed/feed_notifier.h"
#include "screens/home/feed/feed_tab.h"
#include "screens/home/session_fixture.h"
#include "scroll_through.h"
#include "services/api/api_client.h"
#include "services/cache/data_layer.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/media_routes.h"
#include "widgets/post/post_card.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int postCount = 1'000;
constexpr int pageSize = 20;
constexpr int distinctPictures = 48;

QString pictureUrl(const QString &origin, int index)
{
    return origin + QStringLiteral("/storage/feed/bench-%1.jpg").arg(index % distinctPictures);
}

// The backend's own pictures, encoded once and served from memory, so the
// frames measure the client and not the backend drawing pictures.
QHash<QString, QByteArray> backendPictures(const QString &origin)
{
    QHash<QString, QByteArray> pictures;
    for (int i = 0; i < distinctPictures; ++i) {
        const QString url = pictureUrl(origin, i);
        pictures.insert(url, FakeMedia::pictureFor(QUrl(url).path()));
    }
    return pictures;
}

// 1,000 posts in pages of 20: text with a topic and a mention, one to four
// pictures on three posts of four.
FakeReply timelinePage(const QString &origin, int page)
{
    QJsonArray posts;
    for (int index = (page - 1) * pageSize; index < qMin(postCount, page * pageSize); ++index) {
        QJsonObject post = FakeRecords::post(index + 1, 2 + index % 10);
        post.insert("content",
                    QStringLiteral("第%1条：今天的 #漫展 人很多，感谢 @xiaoyu 帮忙拍照，排队两个小时终于进场。")
                        .arg(index)
                        .repeated(1 + index % 3));
        post.insert("like_count", index * 37);
        post.insert("view_count", index * 1'013);
        QJsonArray images;
        if (index % 4 != 3)
            for (int i = 0; i <= index % 4; ++i)
                images.append(pictureUrl(origin, index + i));
        post.insert("images", images);
        posts.append(post);
    }
    return FakeReply::json(QJsonObject{{"posts", posts}, {"has_more", page * pageSize < postCount}});
}

// The feed tab as the home screen shows it (400 x 800), over the fake
// backend's timeline of 1,000 posts with pictures, scrolled from the top to
// the last post; the tab loads each next page as the end comes near.
void BM_FeedTabScrollThrough(benchmark::State &state)
{
    FakeBackend backend;
    backend.start();
    const QString origin = backend.origin();
    backend.route("GET", "/posts/", [origin](const RecordedRequest &request) {
        return timelinePage(origin, qMax(1, request.queryValue("page").toInt()));
    });
    ApiClient::resetForTesting(backend.baseUrl());
    ApiClient::setToken(QStringLiteral("bench"));
    const QHash<QString, QByteArray> pictures = backendPictures(origin);
    QTemporaryDir disk;
    ImageCache cache(std::make_shared<MemoryFetcher>(pictures), {96LL * 1024 * 1024, disk.path(), 256LL * 1024 * 1024});
    ImageCache::setInstance(&cache);
    {
        DataLayer layer;
        std::vector<ProviderOverride> overrides = session::overrides();
        overrides.push_back(
            feedProvider.overrideWith([&layer](Ref &) { return std::make_unique<FeedNotifier>(layer); }));
        ProviderContainer container(overrides);
        QWidget window;
        window.resize(400, 800);
        container.attachTo(&window);
        auto *tab = new FeedTab(PostCardServices{}, &window);
        tab->setGeometry(window.rect());
        window.show();
        QDeadlineTimer firstPage(10'000);
        while (container.read(feedProvider).posts.isEmpty() && !firstPage.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        // At the end of what is loaded: wait, untimed, for the next page while
        // there is one, then for the list to take it (the loading footer comes
        // and goes meanwhile, so the list's height alone does not tell).
        const auto waitForMore = [&container, tab] {
            const qsizetype loadedPosts = container.read(feedProvider).posts.size();
            const qint64 loadedOffset = tab->list()->maxScrollOffset();
            QDeadlineTimer limit(10'000);
            while (container.read(feedProvider).hasMore && container.read(feedProvider).posts.size() == loadedPosts
                   && !limit.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            if (container.read(feedProvider).posts.size() == loadedPosts)
                return false;
            while (tab->list()->maxScrollOffset() <= loadedOffset && !limit.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            return tab->list()->maxScrollOffset() > loadedOffset;
        };
        scrollThrough(
            state, *tab->list(), [&window] { return int(window.findChildren<PostCard *>().size()); }, waitForMore);
        state.counters["posts"] = double(container.read(feedProvider).posts.size());
    }
    ImageCache::setInstance(nullptr);
    ApiClient::resetForTesting(QString());
}
BENCHMARK(BM_FeedTabScrollThrough)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
