#include "screens/home/feed/feed_tab.h"

#include "platform/providers/provider_container.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "providers/feed/feed_notifier.h"
#include "screens/home/session_fixture.h"
#include "services/cache/app_database_cache_store.h"
#include "services/cache/data_layer.h"
#include "services/database/app_database.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/wait_until.h"
#include "widgets/post/karvo_post_action_bar.h"
#include "widgets/post/karvo_post_action_button.h"
#include "widgets/post/post_author_meta_line.h"
#include "widgets/post/post_card_row.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// One run of the client's feed: its own cache over the user's database in
// the data folder, its own application state and window.
struct FeedRun {
    FeedRun(const QString &folder, Clock &clock)
        : db(AppDatabase::forUser(QStringLiteral("1"), folder, clock)), layer(clock)
    {
        layer.setDatabase(std::make_shared<AppDatabaseCacheStore>(db));
        std::vector<ProviderOverride> overrides = session::overrides();
        overrides.push_back(
            feedProvider.overrideWith([this, &clock](Ref &) { return std::make_unique<FeedNotifier>(layer, clock); }));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        window.resize(400, 800);
        container->attachTo(&window);
        session::signIn(*container, session::user(1, QStringLiteral("demo"), QStringLiteral("演示用户")));
        tab = new FeedTab(PostCardServices{}, &window);
        tab->setGeometry(window.rect());
        window.show();
    }
    ~FeedRun()
    {
        // The run ends as a quit does: the screens and the state first, then the database.
        delete tab;
        container.reset();
        await(db->close());
    }

    PostCard *card(int index) const
    {
        auto *row = qobject_cast<PostCardRow *>(tab->list()->rowWidget(index));
        return row ? row->card() : nullptr;
    }
    // What the first card shows: its author and its view count.
    bool firstCardShows(const QString &author, const QString &views) const
    {
        PostCard *first = card(0);
        return first && first->authorLine()->shownName() == author
               && first->actionBar()->viewsButton()->countText() == views;
    }

    std::shared_ptr<AppDatabase> db;
    DataLayer layer;
    QWidget window;
    std::unique_ptr<ProviderContainer> container;
    FeedTab *tab = nullptr;
};

class FeedStartTest : public testing_support::ApiBackendFixture {
protected:
    // Page 1 as the server holds it now: three posts of user 2, the first viewed `views` times.
    void serveFirstPage(const QString &authorName, int views, bool held = false)
    {
        QJsonArray posts;
        for (qint64 id = 1; id <= 3; ++id) {
            QJsonObject post = FakeRecords::post(id, 2);
            QJsonObject author = post.value("author").toObject();
            author.insert("display_name", authorName);
            post.insert("author", author);
            post.insert("view_count", id == 1 ? views : 0);
            posts.append(post);
        }
        const FakeReply page = FakeReply::json(QJsonObject{{"posts", posts}, {"has_more", false}});
        backend.route("GET", "/posts/", held ? page.held() : page);
    }
    int firstPageRequests() const
    {
        int count = 0;
        for (const RecordedRequest &request : backend.requestsTo("GET", "/posts/"))
            count += request.queryValue("page") == QStringLiteral("1") ? 1 : 0;
        return count;
    }

    QTemporaryDir folder;
};

// A start a few minutes after the last shows the page the last run kept, as
// it showed it, and asks the server for page 1 behind it: the author's new
// name on the server then replaces the kept one on the same card.
TEST_F(FeedStartTest, AStartWithinMinutesShowsTheKeptPageAsItWasAndThenTheServersPage)
{
    serveFirstPage(QStringLiteral("小林"), 42);
    {
        FeedRun first(folder.path(), clock);
        ASSERT_TRUE(waitUntil([&] { return first.firstCardShows(QStringLiteral("小林"), QStringLiteral("42")); }));
        ASSERT_TRUE(waitUntil([&] {
            return await(first.db->cacheGet(QStringLiteral("feed:recommended:posts"))).has_value();
        })) << "the run kept its page in the database";
    }
    const int requestsOfTheFirstRun = firstPageRequests();
    ASSERT_EQ(requestsOfTheFirstRun, 1);

    // Meanwhile the author took a new name.
    serveFirstPage(QStringLiteral("林小"), 42, true);
    clock.advance(3min);
    FeedRun second(folder.path(), clock);
    ASSERT_TRUE(waitUntil([&] { return second.firstCardShows(QStringLiteral("小林"), QStringLiteral("42")); }))
        << "the kept page shows at once, its view count included";
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; })) << "page 1 is asked of the server";
    EXPECT_EQ(firstPageRequests(), requestsOfTheFirstRun + 1);

    backend.releaseHeld();
    EXPECT_TRUE(waitUntil([&] { return second.firstCardShows(QStringLiteral("林小"), QStringLiteral("42")); }));
    EXPECT_EQ(second.container->read(feedProvider).posts.size(), 3);
}

} // namespace
