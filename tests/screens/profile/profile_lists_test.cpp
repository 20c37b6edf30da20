#include "platform/providers/provider_container.h"
#include "providers/blocking/block_coordinator.h"
#include "providers/blocking/blocking_providers.h"
#include "providers/profile/profile_tab_notifier.h"
#include "screens/profile/own_profile_header.h"
#include "screens/profile/profile_tab.h"
#include "screens/profile/user_profile_screen.h"
#include "services/cache/data_layer.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/account_routes.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/post_routes.h"
#include "support/fake_backend/social_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/session_container.h"
#include "support/window_input.h"
#include "widgets/post/post_author_meta_line.h"
#include "widgets/post/post_card.h"
#include "widgets/post/quote_thread_card.h"
#include "widgets/post/quote_thread_look.h"
#include "widgets/post/quote_thread_segment.h"

#include <QJsonArray>
#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

using testing_support::await;
using testing_support::clickThroughWindow;
using testing_support::keyThroughWindow;
using testing_support::waitUntil;

namespace {

constexpr qint64 kOwnUserId = 1;
constexpr qint64 kOtherUserId = 7;

// One list of posts the profiles show: the signed-in user's own on the
// profile tab, or user 7's on that user's profile; the posts or the liked ones.
struct ProfileList {
    const char *name;
    bool own;
    bool liked;

    qint64 userId() const { return own ? kOwnUserId : kOtherUserId; }
    QString path() const
    {
        return QStringLiteral("/posts/user/%1").arg(userId()) + (liked ? QStringLiteral("/liked") : QString());
    }
};

const ProfileList ownPostsList{"ownPosts", true, false};
const ProfileList ownLikedList{"ownLiked", true, true};
const ProfileList othersPostsList{"othersPosts", false, false};
const ProfileList othersLikedList{"othersLiked", false, true};

void PrintTo(const ProfileList &list, std::ostream *out)
{
    *out << list.name;
}

std::string listName(const ::testing::TestParamInfo<ProfileList> &info)
{
    return info.param.name;
}

// The signed-in user 1 over the fake server, the page of a list alone in a
// window tall enough for every row of it.
class ProfileListsTest : public testing_support::ApiBackendFixture, public ::testing::WithParamInterface<ProfileList> {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installAccountRoutes(backend);
        installSocialRoutes(backend);
        installPostRoutes(backend);
        backend.route("GET", "/friends/", FakeReply::json(QJsonObject{{"total", 3}}));
        backend.route("GET", "/friends/count/7", FakeReply::json(QJsonObject{{"friend_count", 5}}));
        backend.route("GET", "/friends/status/7", FakeReply::json(QJsonObject{{"status", "none"}}));
        DataLayer::instance().clearAll();
        session = std::make_unique<testing_support::SessionContainer>(FakeRecords::user(kOwnUserId));
        session->container->attachTo(&window);
        window.resize(600, 2200);
    }

    void TearDown() override
    {
        delete page;
        session.reset();
        DataLayer::instance().clearAll();
        ApiBackendFixture::TearDown();
    }

    ProviderContainer &container() { return *session->container; }

    // Opens the list's page and, for the liked posts, clicks its 喜欢 tab.
    void open(const ProfileList &list)
    {
        if (list.own)
            page = new ProfileTab(&window);
        else
            page = new UserProfileScreen(User::fromJson(FakeRecords::user(kOtherUserId)), &window);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(page);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        if (!list.liked)
            return;
        QTabBar *tabs = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            const QList<QTabBar *> bars = page->findChildren<QTabBar *>();
            const auto shown = std::find_if(bars.cbegin(), bars.cend(), [](QTabBar *bar) {
                return bar->count() > 1 && testing_support::reachableAtCentre(bar);
            });
            tabs = shown == bars.cend() ? nullptr : *shown;
            return tabs != nullptr;
        }));
        clickThroughWindow(tabs, tabs->tabRect(1).center());
        ASSERT_EQ(tabs->currentIndex(), 1);
    }

    // The cards shown, top to bottom.
    QList<PostCard *> shownCards() const
    {
        QList<PostCard *> cards;
        for (PostCard *card : page->findChildren<PostCard *>())
            if (card->isVisibleTo(&window))
                cards.append(card);
        std::sort(cards.begin(), cards.end(), [this](PostCard *a, PostCard *b) {
            return a->mapTo(&window, QPoint()).y() < b->mapTo(&window, QPoint()).y();
        });
        return cards;
    }

    QList<qint64> shownPostIds() const
    {
        QList<qint64> ids;
        for (PostCard *card : shownCards())
            ids.append(card->post().id);
        return ids;
    }

    bool shows(const QString &text) const
    {
        const QList<QLabel *> labels = page->findChildren<QLabel *>();
        return std::any_of(labels.cbegin(), labels.cend(),
                           [&](QLabel *label) { return label->isVisibleTo(&window) && label->text() == text; });
    }

    bool refreshing() const
    {
        if (auto *tab = qobject_cast<ProfileTab *>(page))
            return tab->notifier()->state().refreshing;
        return static_cast<UserProfileScreen *>(page)->isRefreshing();
    }

    // The own profile's counter line, or nothing on another user's profile.
    QStringList headerTexts() const
    {
        auto *tab = qobject_cast<ProfileTab *>(page);
        return tab && tab->header() ? tab->header()->texts() : QStringList();
    }

    void block(qint64 userId)
    {
        const BlockActionResult blocked = await(container().read(blockCoordinatorProvider)->blockUser(userId));
        ASSERT_TRUE(blocked.success) << blocked.message.value_or(QString()).toStdString();
    }

    std::unique_ptr<testing_support::SessionContainer> session;
    QWidget window;
    QWidget *page = nullptr;
};

// Liked posts of users 5, 9 and 6; the server's block list holds user 9 and
// lags behind: a block made now is not in it yet.
class BlockedAuthorsInLikedLists : public ProfileListsTest {
protected:
    void SetUp() override
    {
        ProfileListsTest::SetUp();
        const QJsonObject answer{
            {"posts", QJsonArray{FakeRecords::post(31, 5), FakeRecords::post(32, 9), FakeRecords::post(33, 6)}}};
        backend.route("GET", GetParam().path(), FakeReply::json(answer));
        backend.route("GET", "/blocks", [this](const RecordedRequest &) {
            QJsonArray users;
            if (!unblockedNine)
                users.append(FakeRecords::user(9));
            return FakeReply::json(QJsonObject{{"blocked_users", users}});
        });
        backend.route("DELETE", "/blocks/*", [this](const RecordedRequest &) {
            unblockedNine = true;
            return FakeReply::json(QJsonObject{{"message", QStringLiteral("已取消拉黑")}});
        });
    }

    bool unblockedNine = false;
};

// A blocked author's liked posts never show although the server sends them; a
// block made now takes them out at once, a list whose every post is hidden
// says it has none, F5 keeps them out, and an unblock brings them back. The
// own profile's like count stays the number the server holds liked.
TEST_P(BlockedAuthorsInLikedLists, BlockedAuthorsPostsStayOutUntilUnblocked)
{
    const bool own = GetParam().own;
    const QString serversCount = QStringLiteral("3 个喜欢");
    container().read(blockedUsersProvider); // as a session's start does
    ASSERT_TRUE(waitUntil([&] { return container().read(blockedUsersProvider).ids().contains(9); }));
    open(GetParam());
    ASSERT_TRUE(waitUntil([&] {
        return shownPostIds() == QList<qint64>{31, 33};
    })) << QDebug::toString(shownPostIds()).toStdString();
    if (own) {
        EXPECT_TRUE(waitUntil([&] { return headerTexts().contains(serversCount); }))
            << headerTexts().join(u'|').toStdString();
    }

    block(5);
    EXPECT_TRUE(waitUntil([&] { return shownPostIds() == QList<qint64>{33}; }))
        << QDebug::toString(shownPostIds()).toStdString();
    block(6);
    EXPECT_TRUE(waitUntil([&] { return shownPostIds().isEmpty() && shows(QStringLiteral("还没有喜欢的帖子")); }))
        << QDebug::toString(shownPostIds()).toStdString();

    const qsizetype asked = backend.requestsTo("GET", GetParam().path()).size();
    keyThroughWindow(&window, Qt::Key_F5);
    ASSERT_TRUE(
        waitUntil([&] { return backend.requestsTo("GET", GetParam().path()).size() > asked && !refreshing(); }));
    EXPECT_TRUE(waitUntil([&] { return shows(QStringLiteral("还没有喜欢的帖子")); }));
    EXPECT_EQ(shownPostIds(), QList<qint64>{});
    if (own) {
        EXPECT_TRUE(headerTexts().contains(serversCount)) << headerTexts().join(u'|').toStdString();
    }

    const BlockActionResult unblocked = await(container().readNotifier(blockedUsersProvider).unblock(9));
    ASSERT_TRUE(unblocked.success);
    EXPECT_TRUE(waitUntil([&] { return shownPostIds() == QList<qint64>{32}; }))
        << QDebug::toString(shownPostIds()).toStdString();
    if (own) {
        EXPECT_TRUE(waitUntil([&] { return headerTexts().contains(serversCount); }))
            << headerTexts().join(u'|').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, BlockedAuthorsInLikedLists, ::testing::Values(ownLikedList, othersLikedList), listName);

// Post 2 quotes post 1, whose author the server names as `quotedName` says at
// the time of asking.
class QuoteRefreshInProfileLists : public ProfileListsTest {
protected:
    void SetUp() override
    {
        ProfileListsTest::SetUp();
        const qint64 quotingAuthor = GetParam().liked ? 3 : GetParam().userId();
        backend.route("GET", GetParam().path(), [this, quotingAuthor](const RecordedRequest &) {
            QJsonObject author = FakeRecords::user(2);
            author.insert("display_name", quotedName);
            QJsonObject quoted = FakeRecords::post(1, 2);
            quoted.insert("author", author);
            QJsonObject quoting = FakeRecords::post(2, quotingAuthor);
            quoting.insert("quoted_post_id", 1);
            quoting.insert("quoted_post", quoted);
            return FakeReply::json(QJsonObject{{"posts", QJsonArray{quoting}}});
        });
    }

    // The name the quote inside post 2's card shows; empty while there is none.
    QString shownQuoteName() const
    {
        for (PostCard *card : shownCards())
            if (card->post().id == 2 && card->quote() && card->quote()->segments().size() >= 2)
                return card->quote()->segments().at(1)->authorLine()->shownName();
        return {};
    }

    QString quotedName = QStringLiteral("旧名");
};

// The quoted author renamed just after the list was read: F5 asks the server
// again and the quote shows the name it now sends.
TEST_P(QuoteRefreshInProfileLists, F5ShowsTheQuotedAuthorsNameOfNow)
{
    open(GetParam());
    ASSERT_TRUE(waitUntil([&] { return shownQuoteName() == QStringLiteral("旧名"); }))
        << shownQuoteName().toStdString();
    const qsizetype asked = backend.requestsTo("GET", GetParam().path()).size();

    quotedName = QStringLiteral("新名");
    keyThroughWindow(&window, Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return backend.requestsTo("GET", GetParam().path()).size() > asked; }));
    EXPECT_TRUE(waitUntil([&] { return shownQuoteName() == QStringLiteral("新名"); }))
        << shownQuoteName().toStdString();
}

// The quoted author blocked now: the quote shows the notice at once and after
// F5, though the server still sends it; the unblock brings it back.
TEST_P(QuoteRefreshInProfileLists, AQuoteOfABlockedUserShowsTheNoticeUntilTheUnblock)
{
    const auto quoteLook = [this] {
        for (PostCard *card : shownCards())
            if (card->post().id == 2 && card->quote())
                return testing_support::quoteThreadLook(card->quote());
        return QStringList();
    };
    const QString notice = QStringLiteral("原帖不可见或已被隐藏");
    container().read(blockedUsersProvider); // as a session's start does
    ASSERT_TRUE(waitUntil([&] { return !container().read(blockedUsersProvider).ids().isEmpty(); }));
    open(GetParam());
    ASSERT_TRUE(waitUntil([&] { return shownQuoteName() == QStringLiteral("旧名"); }))
        << shownQuoteName().toStdString();

    block(2);
    EXPECT_TRUE(waitUntil([&] {
        return quoteLook().contains(notice) && !quoteLook().contains(QStringLiteral("帖子1"));
    })) << quoteLook().join(u'|').toStdString();
    const qsizetype asked = backend.requestsTo("GET", GetParam().path()).size();
    keyThroughWindow(&window, Qt::Key_F5);
    // The list lays out the rows of the answer once the refresh ended, on a later turn under load.
    ASSERT_TRUE(waitUntil([&] {
        return backend.requestsTo("GET", GetParam().path()).size() > asked && !refreshing() && !quoteLook().isEmpty();
    }));
    EXPECT_TRUE(quoteLook().contains(notice)) << quoteLook().join(u'|').toStdString();

    const BlockActionResult unblocked = await(container().readNotifier(blockedUsersProvider).unblock(2));
    ASSERT_TRUE(unblocked.success);
    EXPECT_TRUE(waitUntil([&] { return shownQuoteName() == QStringLiteral("旧名"); }))
        << quoteLook().join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lists, QuoteRefreshInProfileLists,
                         ::testing::Values(ownPostsList, ownLikedList, othersPostsList, othersLikedList), listName);

} // namespace
