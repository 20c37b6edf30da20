#include "chat_room_fixture.h"

#include "platform/async/task_helpers.h"
#include "platform/ui/navigation/navigator.h"
#include "routes/route_generator.h"
#include "support/await_task.h"
#include "support/recording_pages.h"

#include <QPointer>

#include <algorithm>

using testing_support::waitUntil;

namespace {

// The route table's pages with the real chat room.
class ChatRoomPages : public RecordingPages {
public:
    QWidget *chatRoom(const Conversation &conversation) override { return new ChatRoomScreen(conversation); }
};

// Conversation 7 (with 小雨, "xiaoyu") opened by its link, "/chat/7", in the
// signed-in window; the chat has no messages yet, so its empty view names the
// other user too. The conversation list loads as the session starts, and may
// be held back until the test lets it arrive.
class ChatLinkTest : public ChatRoomFixture {
protected:
    void TearDown() override
    {
        listArrival.complete(); // no list answer waits past the test
        ChatRoomFixture::TearDown();
    }

    void signIn() { signInWithFirstPage(0, 400); }

    // Every answer of the list waits for the test's word, then is what it would have been.
    void holdTheList()
    {
        adjustConversations = [arrival = listArrival](ConversationsNotifier::Services &services) {
            services.getConversations = [arrival, answer = services.getConversations] {
                return afterArrival(arrival, answer);
            };
        };
    }

    // A coroutine of its own: its frame keeps what it waits with, however long the wait.
    static QCoro::Task<RawApiResponse> afterArrival(Pending<void> arrival,
                                                    std::function<QCoro::Task<RawApiResponse>()> answer)
    {
        QCoro::Task<> waiting = arrival.wait();
        co_await std::move(waiting);
        QCoro::Task<RawApiResponse> answering = answer();
        co_return co_await std::move(answering);
    }

    ChatRoomScreen *openLink()
    {
        navigator = new Navigator(generator.factory(), window.get());
        navigator->setGeometry(window->rect());
        window->show();
        startDetached([](QCoro::Task<QVariant> push) -> QCoro::Task<> { co_await std::move(push); }(
                                                         navigator->pushNamed(QStringLiteral("/chat/7"))),
                      QStringLiteral("chat link"));
        EXPECT_TRUE(waitUntil([this] {
            auto *room = qobject_cast<ChatRoomScreen *>(navigator->currentPage());
            return room && room->emptyView()->isVisible();
        }));
        settle();
        return qobject_cast<ChatRoomScreen *>(navigator->currentPage());
    }

    // What the chat page shows as text, top to bottom.
    QStringList shownTexts() const
    {
        QStringList shown;
        for (const QLabel *label : navigator->currentPage()->findChildren<QLabel *>())
            if (label->isVisible() && !label->text().isEmpty())
                shown << label->text();
        return shown;
    }

    bool showsUser() const
    {
        const QStringList shown = shownTexts();
        return shown.contains(QStringLiteral("小雨")) && shown.contains(QStringLiteral("@xiaoyu"))
               && !shown.contains(QStringLiteral("聊天"));
    }

    Pending<void> listArrival;
    ChatRoomPages pages;
    RouteGenerator generator{pages, [] { return true; }};
    QPointer<Navigator> navigator;
};

TEST_F(ChatLinkTest, AChatLinkShowsTheOtherUserTheConversationListKnows)
{
    signIn();
    ASSERT_TRUE(waitUntil([this] { return !session->container->read(conversationsProvider).isLoading; }));
    ChatRoomScreen *room = openLink();
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(showsUser()) << shownTexts().join(u'|').toStdString();
    ASSERT_NE(room->profileAction(), nullptr);
    EXPECT_TRUE(room->profileAction()->isVisible());
}

// A cold start with a link: the list is still on its way when the chat opens.
TEST_F(ChatLinkTest, TheChatNamesItsUserOnceTheListArrives)
{
    holdTheList();
    signIn();
    ChatRoomScreen *room = openLink();
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("聊天"))) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(room->profileAction(), nullptr);

    listArrival.complete();
    EXPECT_TRUE(waitUntil([this] { return showsUser(); })) << shownTexts().join(u'|').toStdString();
    ASSERT_NE(room->profileAction(), nullptr);
    EXPECT_TRUE(room->profileAction()->isVisible());
}

// What the list answers when it does not know the chat's user.
struct UnknownUserCase {
    const char *what;
    RawApiResponse answer;
};

void PrintTo(const UnknownUserCase &c, std::ostream *out)
{
    *out << c.what;
}

class ChatLinkUnknownUserTest : public ChatLinkTest, public ::testing::WithParamInterface<UnknownUserCase> {};

// Nobody knows the user: the chat says "聊天" and shows no handle at all.
TEST_P(ChatLinkUnknownUserTest, TheChatShowsNoHandle)
{
    adjustConversations = [answer = GetParam().answer](ConversationsNotifier::Services &services) {
        services.getConversations = [answer]() -> QCoro::Task<RawApiResponse> {
            co_return RawApiResponse(answer); // a copy for every load
        };
    };
    signIn();
    ASSERT_NE(openLink(), nullptr);
    ASSERT_TRUE(waitUntil([this] { return !session->container->read(conversationsProvider).isLoading; }));
    settle();
    const QStringList shown = shownTexts();
    EXPECT_TRUE(shown.contains(QStringLiteral("聊天"))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(std::none_of(shown.cbegin(), shown.cend(), [](const QString &text) { return text.startsWith(u'@'); }))
        << shown.join(u'|').toStdString();
}

RawApiResponse failedList()
{
    RawApiResponse response;
    response.message = QStringLiteral("网络错误");
    return response;
}

INSTANTIATE_TEST_SUITE_P(
    ListCases, ChatLinkUnknownUserTest,
    ::testing::Values(UnknownUserCase{"list failed", failedList()},
                      UnknownUserCase{
                          "chat not in the list",
                          messages_testing::success(QJsonObject{
                              {"conversations",
                               QJsonArray{QJsonObject{
                                   {"id", 8}, {"other_user", QJsonObject{{"id", 3}, {"username", "akira"}}}}}}})}));

} // namespace
