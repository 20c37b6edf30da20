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

// With the server unreachable the user sends one message that fails at once
// and one whose request hangs, then signs out. The next account sees nothing
// of them and sends nothing; when their author signs in again, both are
// shown failed (neither stuck sending) with a retry, and each retry sends
// the message once, after which it is no longer kept.
TEST_F(CommunityChatUnsentTest, MessagesUnsentAtTheSignOutAreShownFailedToTheirAuthorOnlyAndSentOnceOnRetry)
{
    chatThrows = true;
    openedForTheAccount();
    sendThrows = true;
    ASSERT_TRUE(notifier->sendText("第一条", {}, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return !state().isSending; }));
    sendThrows = false;
    holdSends = true;
    ASSERT_TRUE(notifier->sendText("第二条", {}, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return heldSends.size() == 1; }));
    ASSERT_EQ(shown(), (QStringList{"第一条 failed", "第二条 sending"}));

    signOut();
    signIn(peer);
    chatThrows = false;
    openedForTheAccount(); // lets the hanging request end, refused, under the next account
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_TRUE(kept().isEmpty()) << "the next account's database holds nothing of them";
    EXPECT_EQ(sentContents(), (QStringList{"第一条", "第二条"})) << "nothing more went out";
    for (const QString &key : {CacheKeys::communityChatRecent(communityId), CacheKeys::msgRecent(conversationId)})
        EXPECT_TRUE(cached(key).toArray().isEmpty()) << key.toStdString(); // the next account's own chat, empty

    signOut();
    signIn(me);
    openedForTheAccount();
    ASSERT_EQ(shown(), (QStringList{"第一条 failed", "第二条 failed"}));
    for (const QJsonObject &r : state().messages)
        EXPECT_EQ(r.value("retryable"), QJsonValue(true));

    const QList<QJsonObject> failed = state().messages;
    for (const QJsonObject &r : failed)
        notifier->retryMessage(r);
    ASSERT_TRUE(waitUntil([&] {
        return shown() == QStringList{"第一条 -", "第二条 -"};
    })) << shown().join(',').toStdString();
    EXPECT_EQ(sentContents(), (QStringList{"第一条", "第二条", "第一条", "第二条"}));
    EXPECT_TRUE(kept().isEmpty());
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

// The client ended (or crashed) while a message was being sent: the next
// run shows it failed, not sending for ever; one still being sent by an
// earlier chat of this run stays sending.
TEST_F(CommunityChatUnsentTest, AMessageWhoseSendNoLongerRunsIsShownFailedAtTheNextOpening)
{
    openedForTheAccount();
    holdSends = true;
    ASSERT_TRUE(notifier->sendText("还在发", {}, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return heldSends.size() == 1; }));
    const std::shared_ptr<Pending<RawApiResponse>> request = heldSends.first();
    heldSends.clear();
    QPointer<CommunityChatNotifier> earlier = notifier.release(); // the screen closed; its send goes on
    earlier->dispose();
    earlier->releaseWhenIdle();
    openedForTheAccount();
    EXPECT_EQ(shown(), QStringList{"还在发 sending"});

    request->complete(RawApiResponse{}); // no answer, no status: the request died
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return earlier.isNull();
    }));
    EXPECT_EQ(kept(), QStringList{"还在发 failed"});
    openedForTheAccount();
    EXPECT_EQ(shown(), QStringList{"还在发 failed"});

    await(layer.keepUnsentCommunityRow(communityId, QJsonObject{{"id", 1},
                                                                {"client_msg_id", "community_12_7"},
                                                                {"content", "上次运行"},
                                                                {"created_at", "2026-12-01T08:30:00Z"},
                                                                {"status", "sending"}}));
    openedForTheAccount();
    EXPECT_EQ(shown(), (QStringList{"上次运行 failed", "还在发 failed"}));
}

} // namespace
