#include "image_server.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/images/avatar_view.h"
#include "platform/ui/images/image_cache.h"
#include "platform/ui/images/network_image_fetcher.h"
#include "platform/ui/images/network_image_view.h"
#include "support/await_task.h"
#include "support/image_view_wait.h"
#include "support/network_threads.h"
#include "support/test_image_cache.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::waitForState;
using testing_support::waitUntil;

namespace {

// Bytes of a 100 x 100 ARGB32 image.
constexpr qint64 tileBytes = 100 * 100 * 4;

class ImageCacheTest : public ::testing::Test {
protected:
    std::unique_ptr<ImageCache> makeCache(qint64 memoryBudget = 10 * tileBytes)
    {
        return std::make_unique<ImageCache>(std::make_shared<NetworkImageFetcher>(),
                                            ImageCache::Options{memoryBudget, disk.path(), 1024 * 1024});
    }

    QImage load(ImageCache &cache, const QString &path) { return testing_support::await(cache.load(server.url(path))); }

    // Keeps how the fetch ended: "answered", or the text of its failure.
    static QCoro::Task<> fetchInto(ImageFetcher &fetcher, QUrl url, std::shared_ptr<std::optional<QString>> outcome)
    {
        try {
            QCoro::Task<QByteArray> fetching = fetcher.fetch(std::move(url), {});
            co_await std::move(fetching);
            *outcome = QStringLiteral("answered");
        } catch (const std::exception &failure) {
            *outcome = QString::fromUtf8(failure.what());
        }
    }

    ImageServer server;
    QTemporaryDir disk;
};

TEST_F(ImageCacheTest, ASecondViewOfTheSameUrlMakesNoSecondRequest)
{
    auto cache = makeCache();
    NetworkImageView first(nullptr, cache.get());
    first.setUrl(server.url(QStringLiteral("/img/red-100")));
    EXPECT_EQ(first.state(), NetworkImageView::State::Loading);
    ASSERT_TRUE(waitForState(first, NetworkImageView::State::Loaded));
    EXPECT_EQ(first.image().pixelColor(50, 50), QColor(Qt::red));

    NetworkImageView second(nullptr, cache.get());
    second.setUrl(server.url(QStringLiteral("/img/red-100")));
    EXPECT_EQ(second.state(), NetworkImageView::State::Loaded); // at once, from memory
    EXPECT_EQ(server.requests.value(QStringLiteral("/img/red-100")), 1);
}

// The application's cache ends its network before the application object
// goes: a manager's thread that ran on while the application was torn down
// crashed the program at its exit. What is in memory stays; a new fetch fails.
TEST_F(ImageCacheTest, ClosingTheNetworkEndsTheManagersThreadAndLaterFetchesFail)
{
    testing_support::TestImageCache application;
    ImageCache &cache = application.cache();
    const QSet<QString> before = testing_support::networkManagerThreads();
    EXPECT_EQ(load(cache, QStringLiteral("/img/red-100")).size(), QSize(100, 100));
    ASSERT_EQ(testing_support::networkManagerThreadsSince(before).size(), 1);

    ImageCache::closeNetwork();
    EXPECT_TRUE(waitUntil([&] { return testing_support::networkManagerThreadsSince(before).isEmpty(); }));
    EXPECT_EQ(load(cache, QStringLiteral("/img/red-100")).size(), QSize(100, 100)) << "from memory";
    EXPECT_THROW(load(cache, QStringLiteral("/img/blue-20")), ImageLoadError);
    EXPECT_EQ(server.requests.value(QStringLiteral("/img/blue-20")), 0);
}

// At the program's exit the network closes after the last turn of the event
// loop. A fetch still waiting for its answer then ends at once, failed:
// nothing of it is left waiting for a turn that never comes.
TEST_F(ImageCacheTest, AFetchWaitingForItsAnswerEndsAsTheNetworkCloses)
{
    QTcpServer silent; // takes the request and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    NetworkImageFetcher fetcher;
    const auto outcome = std::make_shared<std::optional<QString>>();
    startDetached(
        fetchInto(fetcher, QUrl(QStringLiteral("http://127.0.0.1:%1/img/red-10").arg(silent.serverPort())), outcome));
    ASSERT_TRUE(waitUntil([&] { return silent.hasPendingConnections(); }));
    ASSERT_FALSE(outcome->has_value());

    fetcher.close();
    EXPECT_EQ(outcome->value_or(QStringLiteral("still waiting")).toStdString(),
              "image fetch failed: the network was closed");
}

TEST_F(ImageCacheTest, ConcurrentLoadsShareOneFetch)
{
    auto cache = makeCache();
    QCoro::Task<QImage> a = cache->load(server.url(QStringLiteral("/img/blue-20")));
    QCoro::Task<QImage> b = cache->load(server.url(QStringLiteral("/img/blue-20")));
    EXPECT_EQ(testing_support::await(std::move(a)).size(), QSize(20, 20));
    EXPECT_EQ(testing_support::await(std::move(b)).size(), QSize(20, 20));
    EXPECT_EQ(server.requests.value(QStringLiteral("/img/blue-20")), 1);
}

TEST_F(ImageCacheTest, MemoryEvictsTheLeastRecentlyUsedByBytes)
{
    auto cache = makeCache(2 * tileBytes + 10);
    load(*cache, QStringLiteral("/img/red-100"));
    load(*cache, QStringLiteral("/img/green-100"));
    ASSERT_TRUE(cache->cached(server.url(QStringLiteral("/img/red-100")))); // red is now the most recent
    load(*cache, QStringLiteral("/img/blue-100"));

    EXPECT_TRUE(cache->cached(server.url(QStringLiteral("/img/red-100"))));
    EXPECT_FALSE(cache->cached(server.url(QStringLiteral("/img/green-100"))));
    EXPECT_TRUE(cache->cached(server.url(QStringLiteral("/img/blue-100"))));
    EXPECT_EQ(cache->memory().bytes(), 2 * tileBytes);

    // Larger than the whole budget: served, never kept in memory.
    EXPECT_EQ(load(*cache, QStringLiteral("/img/black-200")).width(), 200);
    EXPECT_FALSE(cache->cached(server.url(QStringLiteral("/img/black-200"))));
    EXPECT_LE(cache->memory().bytes(), cache->memory().budget());
}

TEST_F(ImageCacheTest, DiskServesWhatMemoryDropped)
{
    load(*makeCache(), QStringLiteral("/img/red-30"));
    auto restarted = makeCache(); // empty memory, same folder
    EXPECT_EQ(load(*restarted, QStringLiteral("/img/red-30")).pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(server.requests.value(QStringLiteral("/img/red-30")), 1);
}

TEST_F(ImageCacheTest, ADecodeSizeShrinksThePictureAndKeepsItsShape)
{
    struct Case {
        QSize source;
        QSize bound;
        QSize decoded;
    };
    const Case cases[] = {
        {{4000, 3000}, {1080, 0}, {1080, 810}}, // a width alone
        {{3000, 4000}, {96, 96}, {96, 128}},    // the shorter side covers the square
        {{50, 40}, {96, 96}, {50, 40}},         // never enlarged
        {{4000, 3000}, {}, {4000, 3000}},       // no bound
    };
    for (const Case &c : cases)
        EXPECT_EQ(ImageCache::decodedSize(c.source, c.bound), c.decoded)
            << c.source.width() << "x" << c.source.height();

    auto cache = makeCache();
    const QUrl url = server.url(QStringLiteral("/img/red-100"));
    EXPECT_EQ(testing_support::await(cache->load(url, QSize(40, 40))).size(), QSize(40, 40));
    EXPECT_EQ(testing_support::await(cache->load(url)).size(), QSize(100, 100)); // a separate memory entry
    EXPECT_TRUE(cache->cached(url, QSize(40, 40)));
    EXPECT_EQ(server.requests.value(QStringLiteral("/img/red-100")), 1); // the disk served the second
}

TEST_F(ImageCacheTest, ViewsHearHowFarTheirDownloadIs)
{
    auto cache = makeCache(50 * tileBytes);
    NetworkImageView view(nullptr, cache.get());
    QSignalSpy progress(&view, &NetworkImageView::downloadProgress);
    view.setUrl(server.url(QStringLiteral("/img/blue-600")));
    ASSERT_TRUE(waitForState(view, NetworkImageView::State::Loaded));
    ASSERT_FALSE(progress.isEmpty());
    const QList<QVariant> last = progress.last();
    EXPECT_GT(last.at(0).toLongLong(), 0);
    EXPECT_EQ(last.at(0).toLongLong(), last.at(1).toLongLong()); // all of it, of a known total
}

TEST_F(ImageCacheTest, OnlyHttpAndHttpsUrlsAreLoaded)
{
    auto cache = makeCache();
    const QString existing = disk.filePath(QStringLiteral("secret.png"));
    QImage(4, 4, QImage::Format_ARGB32).save(existing);
    for (const QUrl &url :
         {QUrl::fromLocalFile(existing), QUrl(QStringLiteral("qrc:/assets/icons/选中首页.svg")),
          QUrl(QStringLiteral("data:image/png;base64,iVBORw0KGgo=")), QUrl(QStringLiteral("ftp://127.0.0.1/x.png")),
          QUrl(QStringLiteral("http:///nohost")), QUrl()}) {
        EXPECT_THROW(testing_support::await(cache->load(url)), ImageLoadError) << url.toString().toStdString();
        NetworkImageView view(nullptr, cache.get());
        view.setUrl(url.isEmpty() ? QUrl(QStringLiteral("file:///etc/passwd")) : url);
        EXPECT_TRUE(waitForState(view, NetworkImageView::State::Failed)) << url.toString().toStdString();
    }
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(ImageCacheTest, FailuresShowTheErrorViewAndAreNotRemembered)
{
    auto cache = makeCache();
    for (const QString &path : {QStringLiteral("/broken"), QStringLiteral("/missing")}) {
        NetworkImageView view(nullptr, cache.get());
        auto *error = new QWidget;
        view.setErrorView(error);
        view.resize(80, 80);
        view.setUrl(server.url(path));
        ASSERT_TRUE(waitForState(view, NetworkImageView::State::Failed)) << path.toStdString();
        EXPECT_FALSE(error->isHidden());
        EXPECT_EQ(error->geometry(), view.rect());
    }
    EXPECT_THROW(load(*cache, QStringLiteral("/broken")), ImageLoadError);
    EXPECT_EQ(server.requests.value(QStringLiteral("/broken")), 2);
}

TEST_F(ImageCacheTest, AvatarShowsInitialsUntilItsImageArrives)
{
    struct Case {
        QString name;
        QString initials;
    };
    for (const Case &c :
         {Case{QStringLiteral("  小明"), QStringLiteral("小")}, Case{QStringLiteral("alice"), QStringLiteral("A")},
          Case{QStringLiteral("😀 fan"), QStringLiteral("😀")}, Case{QString(), QStringLiteral("?")}})
        EXPECT_EQ(AvatarView::initialsOf(c.name), c.initials) << c.name.toStdString();

    auto cache = makeCache();
    AvatarView avatar(20, nullptr, cache.get());
    avatar.setName(QStringLiteral("小明"));
    avatar.setUrl(server.url(QStringLiteral("/img/green-64")));
    const QColor disc = avatar.palette().color(QPalette::Highlight);
    EXPECT_EQ(avatar.grab().toImage().pixelColor(20, 4), disc);
    ASSERT_TRUE(waitForState(avatar, NetworkImageView::State::Loaded));
    const QImage shown = avatar.grab().toImage();
    EXPECT_EQ(shown.pixelColor(20, 20), QColor(QStringLiteral("green")));
    EXPECT_NE(shown.pixelColor(1, 1), QColor(QStringLiteral("green"))); // outside the circle
}

TEST_F(ImageCacheTest, AViewDecodingForItsOwnSizeWaitsForItAndLoadsAgainWhenItGrows)
{
    auto cache = makeCache(50 * tileBytes);
    const QUrl url = server.url(QStringLiteral("/img/red-600"));
    QWidget window;
    window.resize(300, 200);
    auto *shown = new NetworkImageView(&window, cache.get());
    NetworkImageView &view = *shown;
    view.setDecodeToViewSize(true);
    view.setUrl(url);
    window.show();
    EXPECT_EQ(view.state(), NetworkImageView::State::Loading);
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests.isEmpty()); // no size yet, so nothing to decode for

    view.resize(50, 30);
    ASSERT_TRUE(waitForState(view, NetworkImageView::State::Loaded));
    EXPECT_EQ(view.image().size(), QSize(64, 64)); // the size rounded up, covered
    EXPECT_EQ(view.decodeSize(), QSize(64, 64));

    // Growing past it: the small picture stays on screen until the larger one is there.
    QSignalSpy stateChanges(&view, &NetworkImageView::stateChanged);
    view.resize(200, 100);
    EXPECT_EQ(view.state(), NetworkImageView::State::Loaded);
    EXPECT_EQ(view.image().size(), QSize(64, 64));
    ASSERT_TRUE(waitUntil([&view] { return view.image().size() == QSize(256, 256); }));
    EXPECT_TRUE(stateChanges.isEmpty());
    EXPECT_TRUE(cache->cached(url, QSize(256, 128)));

    // Shrinking keeps what is there.
    view.resize(120, 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.image().size(), QSize(256, 256));
    EXPECT_EQ(server.requests.value(QStringLiteral("/img/red-600")), 1); // the disk served the larger one
}

TEST_F(ImageCacheTest, ThePictureIsScaledToCoverOrFitAndCutToTheCorners)
{
    // Red above, blue below.
    QImage picture(100, 100, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (int y = 50; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            picture.setPixelColor(x, y, Qt::blue);
    struct Case {
        NetworkImageView::Fit fit;
        QPoint point;
        QColor colour; // invalid: the background shows
    };
    const Case cases[] = {
        {NetworkImageView::Fit::Cover, {100, 2}, Qt::red}, // the middle band of the picture, across the width
        {NetworkImageView::Fit::Cover, {100, 97}, Qt::blue},
        {NetworkImageView::Fit::Cover, {0, 0}, {}},           // a rounded corner
        {NetworkImageView::Fit::Contain, {100, 10}, Qt::red}, // the whole picture, in the middle
        {NetworkImageView::Fit::Contain, {100, 90}, Qt::blue},
        {NetworkImageView::Fit::Contain, {20, 50}, {}}, // beside it
    };
    auto cache = makeCache();
    for (const Case &c : cases) {
        NetworkImageView view(nullptr, cache.get());
        view.setFit(c.fit);
        view.setCornerRadius(8);
        view.resize(50, 25);
        view.setImage(picture);
        // Painted alone on a clear surface, so what the view leaves uncovered stays clear.
        const auto shownNow = [&view] {
            QImage surface(view.size(), QImage::Format_ARGB32_Premultiplied);
            surface.fill(Qt::transparent);
            view.render(&surface, QPoint(), QRegion(), QWidget::DrawChildren);
            return surface;
        };
        shownNow();
        view.resize(200, 100); // the picture is made again for the new size
        const QImage shown = shownNow();
        if (c.colour.isValid())
            EXPECT_EQ(shown.pixelColor(c.point), c.colour) << c.point.x() << "," << c.point.y();
        else
            EXPECT_EQ(shown.pixelColor(c.point).alpha(), 0) << c.point.x() << "," << c.point.y();
    }
}

} // namespace
