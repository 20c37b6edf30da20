#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/text/elided_label.h"
#include "providers/blocking/block_coordinator.h"
#include "providers/blocking/blocking_providers.h"
#include "screens/community/community_detail_screen.h"
#include "screens/search/search_explore_view.h"
#include "screens/search/search_results_view.h"
#include "screens/topics/topic_search_results_screen.h"
#include "search_tab_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/community_routes.h"
#include "support/fake_backend/demo_communities.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/wait_until.h"
#include "support/window_input.h"
#include "widgets/header/karvo_header_search_bar.h"
#include "widgets/post/post_author_meta_line.h"
#include "widgets/post/post_card.h"
#include "widgets/post/post_card_row.h"
#include "widgets/post/quote_thread_card.h"
#include "widgets/post/quote_thread_look.h"
#include "widgets/post/quote_thread_segment.h"

#include <QFrame>
#include <QJsonArray>
#include <QTest>

#include <algorithm>

using testing_support::await;
using testing_support::clickThroughWindow;
using testing_support::keyThroughWindow;
using testing_support::typeThroughWindow;
using testing_support::waitUntil;

namespace {

// Every list of posts over one server that always answers the same four posts
// (1 and 3 by user 9, 2 by user 5, 4 by user 6) and whose block list holds user 9.
class BlockedAuthorsListsTest : public SearchTabFixture {
protected:
    BlockedAuthorsListsTest()
    {
        ApiClient::resetForTesting(backend.baseUrl(), &clock); // the reuse of a fresh answer runs on the test's time
        ApiClient::setToken(QStringLiteral("tok"));
        installCommunityRoutes(backend);
        installDemoCommunities(backend, 1, [](qint64 id) { return FakeRecords::user(id); });
        const QJsonObject answer{{"posts", QJsonArray{FakeRecords::post(1, 9), FakeRecords::post(2, 5),
                                                      FakeRecords::post(3, 9), FakeRecords::post(4, 6)}}};
        for (const char *path : {"/search/global", "/recommendations/trending", "/posts/"})
            backend.route("GET", path, FakeReply::json(answer));
        // The server's block list lags behind: a block made now is not in it yet.
        backend.route("GET", "/blocks", [this](const RecordedRequest &) {
            QJsonArray users;
            if (!unblockedNine)
                users.append(FakeRecords::user(9));
            return FakeReply::json(QJsonObject{{"blocked_users", users}});
        });
        backend.route("POST", "/blocks", FakeReply::json(QJsonObject{{"message", QStringLiteral("已拉黑")}}));
        backend.route("DELETE", "/blocks/*", [this](const RecordedRequest &) {
            unblockedNine = true;
            return FakeReply::json(QJsonObject{{"message", QStringLiteral("已取消拉黑")}});
        });
        window.resize(600, 2400); // every row of each list in view
    }

    // The posts whose cards show in `page`, top to bottom.
    static QList<qint64> shownPostIds(QWidget *page)
    {
        QList<PostCardRow *> rows;
        for (PostCardRow *row : page->findChildren<PostCardRow *>())
            if (row->card() && row->isVisibleTo(page))
                rows.append(row);
        std::sort(rows.begin(), rows.end(), [page](PostCardRow *a, PostCardRow *b) {
            return a->mapTo(page, QPoint()).y() < b->mapTo(page, QPoint()).y();
        });
        QList<qint64> ids;
        for (PostCardRow *row : std::as_const(rows))
            ids.append(row->card()->post().id);
        return ids;
    }

    // Shows `page` alone in the window.
    QWidget *show(QWidget *page)
    {
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(page);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        settle();
        return page;
    }

public:
    // The search tab: a search typed in its field and sent with Enter.
    static QWidget *searchResults(BlockedAuthorsListsTest &test)
    {
        SearchTab *tab = test.open();
        clickThroughWindow(tab->searchBar()->field());
        typeThroughWindow(&test.window, QStringLiteral("漫展"));
        keyThroughWindow(&test.window, Qt::Key_Return);
        return tab->resultsView();
    }
    static QWidget *discovery(BlockedAuthorsListsTest &test) { return test.open()->exploreView(); }
    static QWidget *topicPosts(BlockedAuthorsListsTest &test)
    {
        return test.show(new TopicSearchResultsScreen(QStringLiteral("漫展")));
    }
    static QWidget *communityPosts(BlockedAuthorsListsTest &test) { return test.show(new CommunityDetailScreen(1)); }

protected:
    bool unblockedNine = false;
};

struct ListCase {
    const char *name;
    QWidget *(*open)(BlockedAuthorsListsTest &);
};

const auto everyBlockList = ::testing::Values(ListCase{"searchResults", &BlockedAuthorsListsTest::searchResults},
                                              ListCase{"discovery", &BlockedAuthorsListsTest::discovery},
                                              ListCase{"topicPosts", &BlockedAuthorsListsTest::topicPosts},
                                              ListCase{"communityPosts", &BlockedAuthorsListsTest::communityPosts});

std::string blockListName(const ::testing::TestParamInfo<ListCase> &info)
{
    return info.param.name;
}

class BlockedAuthorsInEachList : public BlockedAuthorsListsTest, public ::testing::WithParamInterface<ListCase> {};

// A user the client knows is blocked never shows in a list although the server
// sends their posts; a block made now takes the user's posts out at once and
// keeps them out when the server's block list still lacks them; an unblock
// brings the posts back in every open list without a refresh by hand.
TEST_P(BlockedAuthorsInEachList, BlockedUsersPostsStayOutUntilUnblocked)
{
    container.read(blockedUsersProvider); // as a session's start does
    ASSERT_TRUE(waitUntil([&] { return container.read(blockedUsersProvider).ids().contains(9); }));
    QWidget *page = GetParam().open(*this);

    ASSERT_TRUE(waitUntil([&] {
        return shownPostIds(page) == QList<qint64>{2, 4};
    })) << QDebug::toString(shownPostIds(page)).toStdString();

    const BlockActionResult blocked = await(container.read(blockCoordinatorProvider)->blockUser(5));
    ASSERT_TRUE(blocked.success) << blocked.message.value_or(QString()).toStdString();
    ASSERT_TRUE(waitUntil([&] { return !container.read(blockedUsersProvider).isLoading; }));
    settle();
    EXPECT_EQ(shownPostIds(page), QList<qint64>{4}) << QDebug::toString(shownPostIds(page)).toStdString();

    const BlockActionResult unblocked = await(container.readNotifier(blockedUsersProvider).unblock(9));
    ASSERT_TRUE(unblocked.success);
    EXPECT_TRUE(waitUntil([&] {
        return shownPostIds(page) == QList<qint64>{1, 3, 4};
    })) << QDebug::toString(shownPostIds(page)).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lists, BlockedAuthorsInEachList, everyBlockList, blockListName);

// The people the discovery view suggests, as their cards show them left to right.
QStringList shownSuggestions(QWidget *page)
{
    QList<QFrame *> cards;
    for (QFrame *card : page->findChildren<QFrame *>(QStringLiteral("friendCard")))
        if (card->isVisibleTo(page))
            cards.append(card);
    std::sort(cards.begin(), cards.end(),
              [page](QFrame *a, QFrame *b) { return a->mapTo(page, QPoint()).x() < b->mapTo(page, QPoint()).x(); });
    QStringList handles;
    for (QFrame *card : std::as_const(cards))
        for (ElidedLabel *label : card->findChildren<ElidedLabel *>())
            if (label->text().startsWith(QLatin1Char('@')))
                handles.append(label->text());
    return handles;
}

// The discovery view never suggests a user the client knows is blocked,
// though the server suggests them: a block made now takes the user's card out
// at once, an unblock brings it back.
TEST_F(BlockedAuthorsListsTest, BlockedUsersAreNotSuggested)
{
    backend.route("GET", "/recommendations/users/suggest",
                  FakeReply::json(QJsonObject{
                      {"users", QJsonArray{FakeRecords::user(9), FakeRecords::user(5), FakeRecords::user(6)}}}));
    container.read(blockedUsersProvider);
    ASSERT_TRUE(waitUntil([&] { return container.read(blockedUsersProvider).ids().contains(9); }));
    QWidget *page = discovery(*this);
    ASSERT_TRUE(waitUntil([&] {
        return shownSuggestions(page) == QStringList{"@user5", "@user6"};
    })) << shownSuggestions(page).join(' ').toStdString();

    const BlockActionResult blocked = await(container.read(blockCoordinatorProvider)->blockUser(5));
    ASSERT_TRUE(blocked.success);
    settle();
    EXPECT_EQ(shownSuggestions(page), QStringList{"@user6"}) << shownSuggestions(page).join(' ').toStdString();

    const BlockActionResult unblocked = await(container.readNotifier(blockedUsersProvider).unblock(9));
    ASSERT_TRUE(unblocked.success);
    settle();
    EXPECT_EQ(shownSuggestions(page), (QStringList{"@user9", "@user6"}))
        << shownSuggestions(page).join(' ').toStdString();
}

} // namespace

namespace {

// Lists whose F5 reads their posts again: post 2 quotes post 1, whose author
// the server names as `quotedName` says at the time of asking.
class QuoteRefreshInEachList : public BlockedAuthorsListsTest {
protected:
    void serveQuote(const char *path)
    {
        backend.route("GET", path, [this](const RecordedRequest &) {
            QJsonObject quoted = FakeRecords::post(1, 2);
            QJsonObject author = FakeRecords::user(2);
            author.insert("display_name", quotedName);
            quoted.insert("author", author);
            QJsonObject quoting = FakeRecords::post(2, 3);
            quoting.insert("quoted_post_id", 1);
            quoting.insert("quoted_post", quoted);
            return FakeReply::json(QJsonObject{{"posts", QJsonArray{quoting}}});
        });
    }

    // The name the quote inside post 2's card shows; empty while there is none.
    static QString shownQuoteName(QWidget *page)
    {
        for (PostCardRow *row : page->findChildren<PostCardRow *>()) {
            PostCard *card = row->card();
            if (card && row->isVisibleTo(page) && card->post().id == 2 && card->quote()
                && card->quote()->segments().size() >= 2)
                return card->quote()->segments().at(1)->authorLine()->shownName();
        }
        return {};
    }

    QString quotedName = QStringLiteral("旧名");
};

struct QuoteCase {
    const char *name;
    const char *path;
    QWidget *(*open)(BlockedAuthorsListsTest &);
};

class QuoteRefreshCases : public QuoteRefreshInEachList, public ::testing::WithParamInterface<QuoteCase> {};

// The quoted author renamed: F5 on the list reads the posts again and the
// quote shows the name the server now sends.
TEST_P(QuoteRefreshCases, F5ShowsTheQuotedAuthorsNameOfNow)
{
    serveQuote(GetParam().path);
    QWidget *page = GetParam().open(*this);
    ASSERT_TRUE(waitUntil([&] { return shownQuoteName(page) == QStringLiteral("旧名"); }))
        << shownQuoteName(page).toStdString();
    const qsizetype asked = backend.requestsTo("GET", GetParam().path).size();

    quotedName = QStringLiteral("新名");
    clock.advance(std::chrono::minutes(1)); // past the reuse of the first answer
    auto *list = page->findChild<LazyListView *>();
    ASSERT_TRUE(list);
    list->setFocus();
    keyThroughWindow(&window, Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return backend.requestsTo("GET", GetParam().path).size() > asked; }));
    EXPECT_TRUE(waitUntil([&] { return shownQuoteName(page) == QStringLiteral("新名"); }))
        << shownQuoteName(page).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Lists, QuoteRefreshCases,
    ::testing::Values(QuoteCase{"topicPosts", "/search/global", &BlockedAuthorsListsTest::topicPosts},
                      QuoteCase{"communityPosts", "/posts/", &BlockedAuthorsListsTest::communityPosts}),
    [](const ::testing::TestParamInfo<QuoteCase> &info) { return std::string(info.param.name); });

} // namespace

namespace {

// Every list over a server whose posts quote others: post 2 (user 5) quotes
// post 11 of user 6, post 3 (user 5) quotes post 12 of user 9, whom the block
// list holds.
class BlockedQuotesInEachList : public BlockedAuthorsListsTest, public ::testing::WithParamInterface<ListCase> {
protected:
    BlockedQuotesInEachList()
    {
        const auto quoting = [](qint64 id, qint64 quotedId, qint64 quotedAuthor) {
            QJsonObject post = FakeRecords::post(id, 5);
            post.insert("quoted_post_id", quotedId);
            post.insert("quoted_post", FakeRecords::post(quotedId, quotedAuthor));
            return post;
        };
        const QJsonObject answer{{"posts", QJsonArray{quoting(2, 11, 6), quoting(3, 12, 9)}}};
        for (const char *path : {"/search/global", "/recommendations/trending", "/posts/"})
            backend.route("GET", path, FakeReply::json(answer));
    }

    // What the quote thread in the card of `postId` shows; empty while there is none.
    static QStringList quoteLook(QWidget *page, qint64 postId)
    {
        for (PostCardRow *row : page->findChildren<PostCardRow *>()) {
            PostCard *card = row->card();
            if (card && row->isVisibleTo(page) && card->post().id == postId && card->quote())
                return testing_support::quoteThreadLook(card->quote());
        }
        return {};
    }
};

// A quoted post of a user the client knows is blocked shows as the notice,
// though the server sends it; a block made now turns another quote into the
// notice at once.
TEST_P(BlockedQuotesInEachList, AQuoteOfABlockedUserShowsTheNotice)
{
    const QString notice = QStringLiteral("原帖不可见或已被隐藏");
    container.read(blockedUsersProvider); // as a session's start does
    ASSERT_TRUE(waitUntil([&] { return container.read(blockedUsersProvider).ids().contains(9); }));
    QWidget *page = GetParam().open(*this);

    const QStringList whole{QStringLiteral("用户5"), QStringLiteral("帖子2"), QStringLiteral("用户6"),
                            QStringLiteral("帖子11")};
    EXPECT_TRUE(waitUntil([&] { return quoteLook(page, 2) == whole; })) << quoteLook(page, 2).join(u'|').toStdString();
    // Each row shows once the list has laid it out, not always in the same turn as the one above it.
    EXPECT_TRUE(waitUntil([&] {
        return quoteLook(page, 3) == QStringList{QStringLiteral("用户5"), QStringLiteral("帖子3"), notice};
    })) << quoteLook(page, 3).join(u'|').toStdString();

    const BlockActionResult blocked = await(container.read(blockCoordinatorProvider)->blockUser(6));
    ASSERT_TRUE(blocked.success) << blocked.message.value_or(QString()).toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return quoteLook(page, 2) == QStringList{QStringLiteral("用户5"), QStringLiteral("帖子2"), notice};
    })) << quoteLook(page, 2).join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lists, BlockedQuotesInEachList, everyBlockList, blockListName);

} // namespace
