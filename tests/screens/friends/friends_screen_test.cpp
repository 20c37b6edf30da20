/*
 * Drives a FriendsScreen against a fake backend and checks what it shows for good, empty,
 * malformed and refused answers. A test puts an answer on GET /friends/, or keeps the one from
 * installSocialRoutes, then openScreen builds the screen and waits for its first load to end,
 * after which bodyKind, friends and error tell the result. The route has to be in place before
 * openScreen, since the load begins with the screen. The fixture's manual clock decides whether an
 * earlier answer may still be shared, so tests move it past thirty seconds when they need a new
 * request.
 */
#include "screens/friends/friends_screen.h"

#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/text/elided_label.h"
#include "support/api_backend_fixture.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/social_routes.h"
#include "support/fake_backend/wait_until.h"
#include "widgets/states/error_state_widget.h"
#include "widgets/user_list_row.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

class FriendsScreenTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        // These routes give the default answers; a test that needs another one replaces GET
        // /friends/ after this.
        installSocialRoutes(backend);
    }

    // A shown screen whose first load has ended.
    std::unique_ptr<FriendsScreen> openScreen()
    {
        clock.advance(std::chrono::seconds(31)); // no shared answer of an earlier screen
        auto screen = std::make_unique<FriendsScreen>(QStringLiteral("好友"));
        screen->resize(400, 800);
        screen->show();
        // EXPECT rather than ASSERT, because a fatal gtest check cannot be used in a function that
        // returns a value. After a timeout the caller goes on with a screen that is still loading.
        EXPECT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        return screen;
    }

    // insert replaces a bio the fake record may already hold, so the result has exactly the given
    // one.
    static QJsonObject friendWithBio(qint64 id, const QString &bio)
    {
        QJsonObject user = FakeRecords::user(id);
        user.insert("bio", bio);
        return user;
    }
};

TEST_F(FriendsScreenTest, ShowsTheListEmptyViewOrErrorForEachAnswer)
{
    const QJsonArray two{FakeRecords::user(2), FakeRecords::user(3)};
    struct Case {
        const char *what;
        FakeReply reply;
        QString body;
        int friends;
        // An empty optional means that no error is held, which differs from an error with an empty
        // text.
        std::optional<QString> error;
    };
    // A missing list counts as an empty one, but a list of the wrong type, or one with a wrong
    // element, is an error. The refusal shows the server's own message, the malformed answers a
    // general one.
    const Case cases[] = {
        {"a map holding the list", FakeReply::json(QJsonObject{{"friends", two}, {"total", 2}}), "list", 2, {}},
        {"a bare list", FakeReply::json(two), "list", 2, {}},
        {"a map without friends", FakeReply::json(QJsonObject{{"total", 0}}), "empty", 0, {}},
        {"an empty list", FakeReply::json(QJsonObject{{"friends", QJsonArray()}}), "empty", 0, {}},
        {"friends that is not a list", FakeReply::json(QJsonObject{{"friends", 3}}), "error", 0,
         QStringLiteral("网络错误，请稍后重试")},
        {"an element that is not a map", FakeReply::json(QJsonObject{{"friends", QJsonArray{1}}}), "error", 0,
         QStringLiteral("网络错误，请稍后重试")},
        {"a refusal", FakeReply::json(FakeRecords::errorBody("FORBIDDEN", "没有权限"), 403), "error", 0,
         QStringLiteral("没有权限")},
    };
    for (const Case &c : cases) {
        // Replacing the route is enough to switch cases, because openScreen moves the clock on and
        // so keeps the former case's answer from being reused.
        backend.route("GET", "/friends/", c.reply);
        auto screen = openScreen();
        EXPECT_EQ(screen->bodyKind(), c.body) << c.what;
        EXPECT_EQ(screen->friends().size(), c.friends) << c.what;
        EXPECT_EQ(screen->error(), c.error) << c.what;
    }
}

TEST_F(FriendsScreenTest, RowsShowTheNameHandleAndOneLineOfBio)
{
    // Four repeats make the bio far too long for one line of the 400 px wide screen.
    const QString longBio = QStringLiteral("喜欢漫展、摄影和手作，周末常在各地的展会出没，欢迎来打招呼").repeated(4);
    backend.route(
        "GET", "/friends/",
        FakeReply::json(QJsonObject{{"friends", QJsonArray{FakeRecords::user(2), friendWithBio(3, longBio)}}}));
    auto screen = openScreen();
    ASSERT_EQ(screen->bodyKind(), QStringLiteral("list"));
    QCoreApplication::processEvents();
    auto *plain = qobject_cast<UserListRow *>(screen->list()->rowWidget(0));
    auto *withBio = qobject_cast<UserListRow *>(screen->list()->rowWidget(1));
    // A row of another class gives null from qobject_cast, so the test stops here before the
    // labels are read.
    ASSERT_TRUE(plain && withBio);
    EXPECT_EQ(plain->titleLabel()->text(), QStringLiteral("用户2"));
    EXPECT_EQ(plain->handleLabel()->text(), QStringLiteral("@user2"));
    // isHidden asks for the label's own flag, whereas isVisible would also depend on its
    // ancestors.
    EXPECT_TRUE(plain->detailLabel()->isHidden());
    EXPECT_FALSE(withBio->detailLabel()->isHidden());
    EXPECT_TRUE(withBio->detailLabel()->displayedText().endsWith(QChar(0x2026))); // cut to one line
}

TEST_F(FriendsScreenTest, RetryAfterAFailureLoadsAgain)
{
    // The message is empty on purpose: the screen then falls back to its own text, where the
    // refusal above shows the server's.
    backend.route("GET", "/friends/", FakeReply::json(FakeRecords::errorBody("SERVER_ERROR", ""), 500));
    auto screen = openScreen();
    ASSERT_EQ(screen->bodyKind(), QStringLiteral("error"));
    EXPECT_EQ(screen->error(), QStringLiteral("加载失败"));

    backend.route("GET", "/friends/", FakeReply::json(QJsonObject{{"friends", QJsonArray{FakeRecords::user(2)}}}));
    clock.advance(std::chrono::seconds(31));
    auto *error = qobject_cast<ErrorStateWidget *>(screen->body());
    ASSERT_NE(error, nullptr);
    error->retryButton()->click();
    // Checked straight after the click, with no events run between, so the skeleton has to replace
    // the error within the click itself.
    EXPECT_EQ(screen->bodyKind(), QStringLiteral("skeleton"));
    ASSERT_TRUE(waitUntil([&] { return screen->bodyKind() == QLatin1String("list"); }));
    EXPECT_EQ(screen->friends().size(), 1);
}

TEST_F(FriendsScreenTest, APullWithinThirtySecondsGetsTheSameAnswerWithoutARequest)
{
    auto screen = openScreen();
    ASSERT_EQ(screen->bodyKind(), QStringLiteral("list"));
    // The clock stands still since the first load, so the pull falls inside the sharing time. It
    // still has to end its refreshing state, and the single request counted below is the one from
    // openScreen.
    screen->list()->refresh();
    ASSERT_TRUE(waitUntil([&] { return !screen->list()->isRefreshing(); }));
    EXPECT_EQ(backend.requestsTo("GET", "/friends/").size(), 1);
    EXPECT_EQ(screen->friends().size(), 2);
}

} // namespace
