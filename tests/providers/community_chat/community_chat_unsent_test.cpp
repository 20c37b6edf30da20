#include "platform/providers/state_notifier_provider.h"
#include "providers/auth/account_scope.h"
#include "providers/community_chat/community_chat_fixture.h"

using namespace community_chat_testing;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// The community chat across sessions of two accounts on one client: the
// notifier of each session over the real data layer and the accounts' own
// cache databases, which a session's end trims as the sign-out does.
class CommunityChatUnsentTest : public CommunityChatTest {
protected:
    // The signed-in account changes as the sign-out and the sign-in change it.
    void signOut()
    {
        sessions.readNotifier(account).setState(std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return !notifier->mounted(); })) << "the chat ends with its session";
        layer.clearAll();
        await(layer.closeDb());
    }
    void signIn(qint64 userId)
    {
        await(layer.initDb(QString::number(userId)));
        sessions.readNotifier(account).setState(userId);
    }
    CommunityChatNotifier &openedForTheAccount()
    {
        opened().endWithAccountOf(sessions);
        return *notifier;
    }

    QStringList shown() const
    {
        QStringList rows;
        for (const QJsonObject &r : state().messages)
            rows << r.value("content").toString() + QLatin1Char(' ') + r.value("status").toString(QStringLiteral("-"));
        return rows;
    }
    QStringList kept()
    {
        QStringList contents;
        for (const QJsonObject &r : await(layer.loadUnsentCommunityRows(communityId)))
            contents << r.value("content").toString() + QLatin1Char(' ') + r.value("status").toString();
        return contents;
    }
    QStringList sentContents() const
    {
        QStringList contents;
        for (const CommunityApiService::ChatMessage &message : sent)
            contents << message.content;
        return contents;
    }

    const StateProvider<std::optional<qint64>> account{
        [](Ref &) { return std::make_unique<StateController<std::optional<qint64>>>(std::optional<qint64>(me)); }};
    ProviderContainer sessions{{signedInUserIdProvider.overrideWith([this](Ref &ref) { return ref.watch(account); })}};
};

// With the server unreachable the user sends two messages: the first gets no
// answer and waits, the second waits behind it; then the user signs out.
// The next account sees nothing of them and sends nothing; when their author
// signs in again and the server answers, both go out by themselves, once
// each and in order, and are no longer kept.
TEST_F(CommunityChatUnsentTest, MessagesUnsentAtTheSignOutWaitForTheirAuthorAndGoOutOnceInOrder)
{
    chatThrows = true;
    openedForTheAccount();
    sendAnswer = noAnswer();
    ASSERT_TRUE(notifier->sendText("第一条", {}, std::nullopt));
    ASSERT_TRUE(notifier->sendText("第二条", {}, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 1; }));
    settle();
    ASSERT_EQ(shown(), (QStringList{"第一条 sending", "第二条 sending"})) << "waiting, not failed";

    signOut();
    signIn(peer);
    chatThrows = false;
    sendAnswer.reset();
    openedForTheAccount();
    clock.advance(CommunityChatOutgoing::longestWait);
    settle();
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_TRUE(kept().isEmpty()) << "the next account's database holds nothing of them";
    EXPECT_EQ(sentContents(), QStringList{"第一条"}) << "nothing more went out";
    for (const QString &key : {CacheKeys::communityChatRecent(communityId), CacheKeys::msgRecent(conversationId)})
        EXPECT_TRUE(cached(key).toArray().isEmpty()) << key.toStdString(); // the next account's own chat, empty

    signOut();
    signIn(me);
    openedForTheAccount();
    ASSERT_TRUE(waitUntil([&] {
        return shown() == QStringList{"第一条 -", "第二条 -"};
    })) << shown().join(',').toStdString();
    EXPECT_EQ(sentContents(), (QStringList{"第一条", "第一条", "第二条"}));
    EXPECT_EQ(sent.at(1).clientMsgId, sent.at(0).clientMsgId) << "under its own client id";
    EXPECT_TRUE(waitUntil([&] { return kept().isEmpty(); }));
}

// The server stored a message whose answer never came before the sign-out.
// At the author's next opening the server's page brings it: it is shown
// once, as the server's row, and no longer kept as unsent.
TEST_F(CommunityChatUnsentTest, AMessageTheServerStoredWithoutAnsweringIsShownOnceAtTheNextSignIn)
{
    openedForTheAccount();
    holdSends = true;
    ASSERT_TRUE(notifier->sendText("已存未答", {}, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return heldSends.size() == 1; }));
    const CommunityApiService::ChatMessage message = sent.first();

    signOut();
    heldSends.first()->complete(echo(message)); // the answer comes once the session has ended
    settle();
    signIn(me);
    ASSERT_EQ(kept(), QStringList{"已存未答 sending"});

    const RawApiResponse stored = echo(message);
    newest = success(page({stored.data->toObject().value("message").toObject()}, false));
    openedForTheAccount();
    EXPECT_EQ(shown(), QStringList{"已存未答 -"});
    ASSERT_TRUE(waitUntil([&] { return kept().isEmpty(); }));
    EXPECT_EQ(sent.size(), 1);
}

// The chat closed, or the client ended, while a message was being sent: the
// next opening shows it waiting, not failed, and sends it again under its
// own client id; so does a message kept from an earlier run.
TEST_F(CommunityChatUnsentTest, AMessageWhoseSendWasCutShortGoesOutAgainAtTheNextOpening)
{
    openedForTheAccount();
    holdSends = true;
    ASSERT_TRUE(notifier->sendText("还在发", {}, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return heldSends.size() == 1; }));
    const std::shared_ptr<Pending<RawApiResponse>> request = heldSends.first();
    QPointer<CommunityChatNotifier> earlier = notifier.release(); // the screen closed; its send goes on
    earlier->dispose();
    earlier->releaseWhenIdle();
    openedForTheAccount();
    EXPECT_EQ(shown(), QStringList{"还在发 sending"});
    ASSERT_TRUE(waitUntil([&] { return heldSends.size() == 2; })) << "sent again by the new opening";
    EXPECT_EQ(sent.at(1).clientMsgId, sent.at(0).clientMsgId);

    request->complete(RawApiResponse{}); // no answer, no status: the request died
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return earlier.isNull();
    }));
    heldSends.at(1)->complete(echo(sent.at(1)));
    EXPECT_TRUE(waitUntil([&] { return shown() == QStringList{"还在发 -"}; }));
    EXPECT_TRUE(waitUntil([&] { return kept().isEmpty(); }));

    holdSends = false;
    await(layer.keepUnsentCommunityRow(communityId, QJsonObject{{"id", 1},
                                                                {"client_msg_id", "community_12_7"},
                                                                {"content", "上次运行"},
                                                                {"created_at", "2026-12-01T08:30:00Z"},
                                                                {"status", "sending"}}));
    openedForTheAccount();
    EXPECT_TRUE(waitUntil([&] { return shown().contains("上次运行 -"); })) << shown().join(',').toStdString();
    EXPECT_EQ(sent.last().clientMsgId, "community_12_7");
}

} // namespace
