#include "platform/sql/sql_connection.h"
#include "providers/messages/message_order.h"
#include "realtime/sender/reliable_sender.h"
#include "services/chat/chat_send_queue.h"
#include "support/messages_end_to_end_fixture.h"

#include <QCoreApplication>
#include <QSet>

using namespace std::chrono_literals;

namespace messages_end_to_end {
namespace {

TEST_F(MessagesEndToEndTest, ATextGoesSendingThenSentUnderTheServersIdWithItsRowMoved)
{
    QStringList seen;
    QObject::connect(run->notifier.get(), &StateNotifierBase::stateChanged, [&] {
        if (messages().isEmpty())
            return;
        const Message &m = messages().first();
        const QString step = QStringLiteral("%1 %2").arg(LocalMessageIds::isLocal(m.id) ? "local" : "server", m.status);
        if (seen.isEmpty() || seen.last() != step)
            seen << step;
    });
    run->notifier->sendMessage(QStringLiteral("你好，卡沃"));
    const qint64 localId = messages().first().id;
    ASSERT_TRUE(waitUntil([&] { return messages().first().status == QLatin1String("sent"); }));
    EXPECT_EQ(seen, (QStringList{"local sending", "server sent"}));
    const Message sent = messages().first();
    EXPECT_EQ(sent.id, 5000) << "the fake server's first message id";
    ASSERT_EQ(routes.acceptedClientMsgIds().size(), 1);
    EXPECT_EQ(sent.clientMsgId, routes.acceptedClientMsgIds().first());
    EXPECT_EQ(messages().size(), 1);
    EXPECT_TRUE(waitUntil([&] { return storedIds() == QList<qint64>{5000}; }))
        << "the row under " << localId << " moved";
    EXPECT_TRUE(waitUntil([&] { return await(run->channelDatabase.getPendingCount()) == 0; }));
}

// The chat is open in the active window while the channel is down; forty
// messages of the other user come with the sync after the reconnect. One
// read mark tells the server of them all.
TEST_F(MessagesEndToEndTest, ACatchUpOfFortyMessagesInTheOpenChatSendsOneReadMark)
{
    run->seen = true;
    hub.dropLatest();
    ASSERT_TRUE(waitUntil([&] { return !run->service->isConnected(); }));
    const qsizetype shownBefore = messages().size();
    for (int n = 0; n < 40; ++n)
        pushFromPeer(n, false);
    // Time moves only until the channel is back, so the mark's delay cannot run out
    // halfway through the catch-up however slowly the machine replays it.
    ASSERT_TRUE(reconnectAsTimePasses());
    ASSERT_TRUE(waitUntil([&] { return messages().size() == shownBefore + 40; }));
    const auto readMarks = [&] {
        int count = 0;
        for (const QJsonObject &frame : hub.latest().received)
            count += frame.value("payload").toObject().value("event").toString() == QLatin1String("conversation_read");
        return count;
    };
    clock.advance(MessagesNotifier::readMarkDelay);
    // The mark crosses a real socket: wait for it however loaded the machine is,
    // then let the loop turn on to catch a second one.
    ASSERT_TRUE(waitUntil([&] { return readMarks() > 0; }));
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(readMarks(), 1);
}

// The chat holds more history than a page. The user jumps to an old quoted
// message, a message arrives, and the channel drops and comes back: the chat
// shows the server's newest messages again with nothing missing between them,
// not the old window with the newest page merged below a hole.
TEST_F(MessagesEndToEndTest, AReconnectAfterAJumpToAQuotedMessageShowsTheNewestMessagesWithoutAHole)
{
    const qint64 firstMs = clock.nowMs() - 1'000'000;
    for (int n = 0; n < 120; ++n)
        serverHistory << QJsonObject{{"id", routes.nextMessageId()},
                                     {"conversation_id", conversationId},
                                     {"sender_id", peer},
                                     {"content", QStringLiteral("早先%1").arg(n)},
                                     {"message_type", "text"},
                                     {"created_at", firstMs + n * 1000}};
    const qint64 quoted = serverHistory.at(10).value("id").toInteger();
    run->aroundPage = [this](qint64 target) -> std::optional<QJsonObject> {
        QJsonArray window;
        for (const QJsonObject &m : std::as_const(serverHistory))
            if (std::abs(m.value("id").toInteger() - target) <= 10)
                window << m;
        return QJsonObject{{"messages", window}, {"has_more_before", true}};
    };
    run->seen = true;
    run->notifier->init(meInChat, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !run->notifier->state().isLoading && !messages().isEmpty(); }));
    ASSERT_TRUE(await(run->notifier->jumpToMessage(quoted)));
    ASSERT_TRUE(messages().size() < MessagesNotifier::pageSize && messages().last().id < quoted);
    const qint64 arrived = pushFromPeer(0);
    ASSERT_TRUE(waitUntil([&] { return messages().first().id == arrived; }));

    const int catchUpsBefore = run->catchUpsAsked;
    hub.dropLatest();
    ASSERT_TRUE(reconnectAsTimePasses());
    // The refresh after the reconnect ends by asking what came after the newest message.
    ASSERT_TRUE(waitUntil([&] { return run->catchUpsAsked > catchUpsBefore && !run->notifier->state().isLoading; }));

    // What is shown is the server's newest messages, one after another.
    const QList<qint64> shown = shownIds();
    EXPECT_GE(shown.size(), MessagesNotifier::pageSize);
    EXPECT_FALSE(shown.contains(quoted));
    EXPECT_EQ(shown, serverIdsNewestFirst().mid(0, shown.size())) << shown.size() << " shown";
    EXPECT_FALSE(run->notifier->state().highlightMessageId.has_value());
}

// Acknowledgements and echoes are lost until the channel's resends run out.
// A message the server stored is never shown as failed: asked before, the
// server's page brings its copy. One the server never got fails as before.
TEST_F(MessagesEndToEndTest, AMessageTheChannelGaveUpOnShowsFailedOnlyWhenTheServerLacksIt)
{
    const struct {
        const char *name;
        bool reachesServer;
        QString finalStatus;
    } cases[] = {
        {"lost on every send", false, QStringLiteral("failed")},
        {"stored, every answer lost", true, QStringLiteral("sent")},
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeWebSocketHub::RandomFaults answersLost;
        answersLost.dropRate = 1.0;
        // The echo is lost with its sync answers too: only the server's pages still know the message.
        answersLost.types = {QStringLiteral("ack"), QStringLiteral("message"), QStringLiteral("sync_result")};
        hub.setRandomFaults(answersLost);
        if (!c.reachesServer)
            routes.loseNextSends(1 + realtime::ReliableSender::maxRetries);
        const QString text = QStringLiteral("收到了吗%1").arg(++round);
        run->notifier->sendMessage(text);
        const QString clientMsgId = messages().first().clientMsgId.value_or(QString());
        ASSERT_FALSE(clientMsgId.isEmpty());
        QStringList statuses;
        const auto shownStatus = [&]() -> QString {
            for (const Message &m : messages())
                if (m.clientMsgId == clientMsgId)
                    return m.status;
            return QString();
        };
        const QMetaObject::Connection watching =
            QObject::connect(run->notifier.get(), &StateNotifierBase::stateChanged, [&] {
                if (statuses.isEmpty() || statuses.last() != shownStatus())
                    statuses << shownStatus();
            });
        const auto settled = [&] { return shownStatus() != QLatin1String("sending"); };
        for (int second = 0; second < 120 && !waitUntil(settled, 20); ++second)
            clock.advance(1s);
        hub.setRandomFaults({});
        clock.advance(10s);
        waitUntil([] { return false; }, 100);
        QObject::disconnect(watching);

        EXPECT_EQ(shownStatus(), c.finalStatus) << statuses.join(' ').toStdString();
        EXPECT_EQ(statuses.contains(QStringLiteral("failed")), !c.reachesServer) << statuses.join(' ').toStdString();
        if (c.reachesServer) {
            const Message &shown = messages().first();
            EXPECT_FALSE(LocalMessageIds::isLocal(shown.id));
            EXPECT_EQ(shown.content, text);
            EXPECT_EQ(std::count_if(messages().cbegin(), messages().cend(),
                                    [&](const Message &m) { return m.clientMsgId == clientMsgId; }),
                      1)
                << "shown once";
        }
    }
}

// A word typed while the channel is down waits in the queue; the same word
// typed on the user's other device reaches the server meanwhile, and the
// catch-up after the reconnect brings it under that device's client id. It is
// another message: the waiting one is still sent, and both show as sent.
TEST_F(MessagesEndToEndTest, TheSameWordsFromAnotherDeviceLeaveAWaitingMessageToBeSent)
{
    hub.setAnswersAuth(false);
    hub.dropConnections();
    ASSERT_TRUE(waitUntil([&] { return !run->service->isConnected(); }));
    run->notifier->sendMessage(QStringLiteral("好"));
    const QString waiting = messages().first().clientMsgId.value_or(QString());
    ASSERT_FALSE(waiting.isEmpty());

    const QJsonObject otherDevice{{"id", routes.nextMessageId()},
                                  {"conversation_id", conversationId},
                                  {"sender_id", meInChat},
                                  {"content", QStringLiteral("好")},
                                  {"message_type", "text"},
                                  {"created_at", clock.nowMs()},
                                  {"client_msg_id", "another-device-1"}};
    serverHistory << otherDevice;
    routes.record({{"event", "new_message"}, {"conversation_id", conversationId}, {"data", otherDevice}});
    hub.setAnswersAuth(true);

    const auto shownSent = [&] {
        QStringList clientIds;
        for (const Message &m : messages())
            if (m.status == QLatin1String("sent") && !LocalMessageIds::isLocal(m.id))
                clientIds << m.clientMsgId.value_or(QString());
        clientIds.sort();
        return clientIds;
    };
    QStringList expected{waiting, QStringLiteral("another-device-1")};
    expected.sort();
    for (int second = 0; second < 120 && !waitUntil([&] { return shownSent() == expected; }, 20); ++second)
        clock.advance(1s);
    EXPECT_TRUE(shownSent() == expected) << "shown sent: " << shownSent().join(", ").toStdString();
    EXPECT_EQ(messages().size(), 2);
    EXPECT_TRUE(routes.acceptedClientMsgIds().contains(waiting)) << "the waiting one reached the server";
    EXPECT_TRUE(waitUntil([&] { return await(run->channelDatabase.getPendingCount()) == 0; }));
}

// The user deletes a message still on its way out: waiting in the queue, handed
// to the channel but lost on the way, or stored by a server whose
// acknowledgement comes late. None is sent from then on, and none comes back.
TEST_F(MessagesEndToEndTest, AMessageDeletedWhileSendingIsNeverSentAndNeverComesBack)
{
    const auto shown = [this](const QString &clientMsgId) {
        return std::any_of(messages().cbegin(), messages().cend(),
                           [&](const Message &m) { return m.clientMsgId == clientMsgId; });
    };
    const auto letTimePass = [this] {
        for (int second = 0; second < 60; ++second) {
            clock.advance(1s);
            waitUntil([] { return false; }, 5);
        }
    };
    const auto sendAndDelete = [&](const QString &text) {
        run->notifier->sendMessage(text);
        const Message typed = messages().first();
        waitUntil([] { return false; }, 100);
        run->notifier->removeMessage(typed.id);
        return typed.clientMsgId.value_or(QString());
    };

    // Lost on the way: only the channel's resends could still deliver it.
    routes.loseNextSends(1);
    const QString lost = sendAndDelete(QStringLiteral("发错了"));
    letTimePass();
    EXPECT_FALSE(routes.acceptedClientMsgIds().contains(lost));
    EXPECT_FALSE(shown(lost));
    EXPECT_EQ(await(run->channelDatabase.getPendingCount()), 0);

    // Stored, with its acknowledgement and echo held back until after the deletion.
    routes.setAcknowledgesSends(false);
    routes.setEchoesSends(false);
    const QString late = sendAndDelete(QStringLiteral("撤回前就删了"));
    ASSERT_TRUE(waitUntil([&] { return routes.acceptedClientMsgIds().contains(late); }));
    const QJsonObject stored = serverHistory.last();
    hub.send(QJsonObject{
        {"type", "ack"},
        {"payload", QJsonObject{{"client_msg_id", late}, {"message_id", stored.value("id")}, {"status", 200}}}});
    routes.push({{"event", "new_message"}, {"conversation_id", conversationId}, {"data", stored}});
    waitUntil([] { return false; }, 200);
    EXPECT_FALSE(shown(late)) << "a late answer brings no bubble back";

    // Waiting behind the channel: the message after it goes out alone.
    routes.setAcknowledgesSends(true);
    routes.setEchoesSends(true);
    hub.setAnswersAuth(false);
    hub.dropConnections();
    ASSERT_TRUE(waitUntil([this] { return !run->service->isConnected(); }));
    const QString waiting = sendAndDelete(QStringLiteral("不发了"));
    run->notifier->sendMessage(QStringLiteral("发这条"));
    hub.setAnswersAuth(true);
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(1s);
        return routes.acceptedClientMsgIds().size() == 2;
    }));
    letTimePass();
    EXPECT_FALSE(routes.acceptedClientMsgIds().contains(waiting));
    EXPECT_FALSE(shown(waiting));
    ASSERT_FALSE(messages().isEmpty());
    EXPECT_EQ(messages().first().content, QStringLiteral("发这条"));
    EXPECT_EQ(messages().first().status, QStringLiteral("sent"));
    // The server holds the late one, so a page fetched from it may carry it back, as it
    // would any message deleted only here; the other two it never had.
    for (const Message &row : run->storedRows())
        EXPECT_TRUE(row.clientMsgId != lost && row.clientMsgId != waiting)
            << row.content.value_or(QString()).toStdString();
}

// The server stored a message but its acknowledgement and echo never came,
// and the client quit. At the next start the server's page brings its copy:
// it takes the local row's place, shows once as sent, and the chat's resume
// sends nothing more.
TEST_F(MessagesEndToEndTest, AMessageTheServerStoredBeforeAQuitIsNotSentAgainAtTheNextStart)
{
    routes.setAcknowledgesSends(false);
    routes.setEchoesSends(false);
    run->notifier->sendMessage(QStringLiteral("已存未确认"));
    const QString clientMsgId = messages().first().clientMsgId.value_or(QString());
    ASSERT_TRUE(waitUntil([&] { return routes.acceptedClientMsgIds().contains(clientMsgId); }));
    run.reset();
    const int framesBefore = routes.sendFramesReceived();
    routes.setAcknowledgesSends(true);
    routes.setEchoesSends(true);

    startRun();
    const auto copies = [&] {
        QStringList found;
        for (const Message &m : messages())
            if (m.clientMsgId == clientMsgId)
                found << m.status;
        return found;
    };
    ASSERT_TRUE(waitUntil([&] { return copies() == QStringList{"sent"}; })) << copies().join(' ').toStdString();
    for (int second = 0; second < 60; ++second) {
        clock.advance(1s);
        waitUntil([] { return false; }, 5);
    }
    EXPECT_EQ(copies(), QStringList{"sent"});
    // The channel replays the frame it never had an answer for once, which the
    // server knows by its client id; the chat itself sends nothing again.
    EXPECT_EQ(routes.sendFramesReceived(), framesBefore + 1);
    QStringList stored;
    for (const Message &row : run->storedRows())
        stored << row.status;
    EXPECT_EQ(stored, QStringList{"sent"});
}

// The server stored a message, but its acknowledgement and its echo were
// lost; the channel drops and comes back. The sync brings the echo: the
// message shows as sent and leaves the outbox at once, so the outbox resend
// that follows the sync, and every acknowledgement time-out after it, sends
// nothing more: the message went out once in all.
TEST_F(MessagesEndToEndTest, AMessageASyncShowsOnTheServerIsSentOnceInAll)
{
    routes.setAcknowledgesSends(false);
    routes.loseNextEchoes(1);
    run->notifier->sendMessage(QStringLiteral("同步里见"));
    const QString clientMsgId = messages().first().clientMsgId.value_or(QString());
    ASSERT_TRUE(waitUntil([&] { return routes.acceptedClientMsgIds().contains(clientMsgId); }));
    ASSERT_EQ(await(run->channelDatabase.getPendingCount()), 1);

    hub.dropLatest();
    ASSERT_TRUE(reconnectAsTimePasses());
    ASSERT_TRUE(waitUntil([&] { return messages().first().status == QLatin1String("sent"); }));
    EXPECT_TRUE(waitUntil([&] { return await(run->channelDatabase.getPendingCount()) == 0; }));
    for (int second = 0; second < 4 * 15; ++second) {
        clock.advance(1s);
        waitUntil([] { return false; }, 5);
    }
    EXPECT_EQ(routes.sendFramesReceived(), 1);
    EXPECT_EQ(messages().first().status, QStringLiteral("sent"));
}

// The server refuses a message for good: the conversation is not there. The
// bubble shows why, offers no retry, and the message leaves the outbox: no
// resend after a reconnect, no time-out sends it again.
TEST_F(MessagesEndToEndTest, AMessageRefusedForGoodShowsWhyAndIsNeverSentAgain)
{
    routes.refuseSends(404, QStringLiteral("CONVERSATION_NOT_FOUND"));
    run->notifier->sendMessage(QStringLiteral("还在吗"));
    ASSERT_TRUE(waitUntil([&] { return messages().first().status == QLatin1String("failed"); }));
    const Message refused = messages().first();
    EXPECT_EQ(refused.failureMessage, QStringLiteral("会话不存在"));
    EXPECT_FALSE(refused.canRetry());
    EXPECT_TRUE(waitUntil([&] { return await(run->channelDatabase.getPendingCount()) == 0; }));

    hub.dropLatest();
    ASSERT_TRUE(reconnectAsTimePasses());
    for (int second = 0; second < 4 * 15; ++second) {
        clock.advance(1s);
        waitUntil([] { return false; }, 5);
    }
    EXPECT_EQ(routes.sendFramesReceived(), 1);
    EXPECT_EQ(messages().first().status, QStringLiteral("failed"));
    SqlConnection outbox(dir.filePath(QStringLiteral("ws_cache.db")));
    EXPECT_EQ(outbox.selectOne(QStringLiteral("SELECT COUNT(*) FROM outbox"))->at(0).toInt64(), 0)
        << "the refused send is over, not kept as failed";
}

// A pushed frame lost on the way, or overtaken by the next one: the gap is
// asked for at once and the late frame is applied, so each message shows once
// in this run, not after a restart.
TEST_F(MessagesEndToEndTest, APushedMessageLostOrLateIsShownOnceWithoutARestart)
{
    enum class Fault { dropped, swapped };
    int pushed = 0;
    for (const Fault fault : {Fault::dropped, Fault::swapped}) {
        SCOPED_TRACE(fault == Fault::dropped ? "dropped" : "swapped");
        if (fault == Fault::dropped)
            hub.dropNextFrames(1);
        else
            hub.swapNextTwoFrames();
        const qint64 older = pushFromPeer(pushed++);
        const qint64 newer = pushFromPeer(pushed++);
        const QList<qint64> both{newer, older};
        ASSERT_TRUE(waitUntil([&] { return shownIds().mid(0, 2) == both; })) << messages().size() << " shown";
    }
    QSet<qint64> ids;
    for (const Message &m : messages())
        ids.insert(m.id);
    EXPECT_EQ(messages().size(), 4);
    EXPECT_EQ(ids.size(), 4) << "none shown twice";

    // Lost as the last frame before a quiet spell: nothing after it reveals the gap.
    hub.dropNextFrames(1);
    const qint64 last = pushFromPeer(pushed++);
    const auto lastShown = [&] { return !messages().isEmpty() && messages().first().id == last; };
    int seconds = 0;
    for (; seconds < 60 && !waitUntil(lastShown, 20); ++seconds)
        clock.advance(1s);
    EXPECT_TRUE(lastShown()) << "within a minute";
    EXPECT_EQ(messages().size(), 5);
    EXPECT_EQ(hub.connectionCount(), 1) << "no reconnect needed";
}

// Acknowledgements are dropped, duplicated and reordered at random; pushed
// messages are duplicated, and three die with the socket that is dropped
// halfway. Every own message must end sent once under its server id, every
// pushed message must be shown once, and the database must hold exactly those
// rows. The server pushes nothing to the new connection before its sync: the
// channel moves its counter past any live frame that overtakes the sync.
TEST_F(MessagesEndToEndTest, TwoHundredMessagesEachWayOverAFaultyHubAndAReconnect)
{
    constexpr int count = 200;
    hub.setRandomFaults({0.05, 0.1, 0.1, 20261215, {QStringLiteral("ack")}});

    const auto settledCount = [&] {
        int own = 0;
        int theirs = 0;
        for (const Message &m : messages()) {
            if (m.senderId == meInChat && m.status == QLatin1String("sent") && !LocalMessageIds::isLocal(m.id))
                ++own;
            if (m.senderId == peer)
                ++theirs;
        }
        return std::pair{own, theirs};
    };
    const auto allSettled = [&] { return settledCount() == std::pair{count, count}; };

    int pushed = 0;
    for (int i = 0; i < count; ++i) {
        if (i == count / 2) {
            // Three pushes die with the connection; the sync after the next authentication brings them.
            hub.dropNextFrames(3);
            for (int k = 0; k < 3; ++k)
                pushFromPeer(pushed++);
            const qsizetype syncs = hub.framesOfType(QStringLiteral("sync")).size();
            hub.dropLatest();
            for (int second = 0; second < 120 && hub.framesOfType(QStringLiteral("sync")).size() == syncs; ++second) {
                waitUntil([&] { return hub.framesOfType(QStringLiteral("sync")).size() > syncs; }, 20);
                clock.advance(1s);
            }
            ASSERT_GT(hub.framesOfType(QStringLiteral("sync")).size(), syncs) << "reconnected and synced";
        } else if (pushed < count) {
            if (i % 5 == 0)
                hub.duplicateNextFrames(1);
            pushFromPeer(pushed++);
        }
        run->notifier->sendMessage(QStringLiteral("我说%1").arg(i));
        for (int k = 0; k < 5; ++k)
            QCoreApplication::processEvents();
        if (i % 10 == 9)
            clock.advance(1s);
    }
    // Time moves on only while nothing else happens: resends and reconnects are due to the clock.
    for (int step = 0; step < 2000 && !allSettled(); ++step) {
        const auto before = settledCount();
        waitUntil([&] { return allSettled() || settledCount() != before; }, 20);
        if (settledCount() == before)
            clock.advance(1s);
    }
    const auto [own, theirs] = settledCount();
    ASSERT_TRUE(allSettled()) << own << " own sent, " << theirs << " received";

    QSet<qint64> ids;
    QSet<QString> contents;
    for (const Message &m : messages()) {
        ids.insert(m.id);
        contents.insert(m.content.value_or(QString()));
    }
    EXPECT_EQ(messages().size(), 2 * count) << "nothing shown twice";
    EXPECT_EQ(ids.size(), 2 * count);
    EXPECT_EQ(contents.size(), 2 * count);
    EXPECT_FALSE(run->notifier->state().isSending);
    EXPECT_EQ(routes.acceptedClientMsgIds().size(), count) << "every message reached the server once";
    EXPECT_GT(hub.faultsInjected(), 10);
    EXPECT_GE(hub.connectionCount(), 2);
    QList<qint64> expectedRows(ids.begin(), ids.end());
    std::sort(expectedRows.begin(), expectedRows.end());
    EXPECT_TRUE(waitUntil([&] { return storedIds() == expectedRows; })) << "no local row left behind";
}

// Twenty messages, the user's and the other's in turn, a second apart. The
// first frame of the user's second message is lost on its way in: the server
// stores it when the channel sends it again 15 s later, after the other's
// messages of those seconds, and the user's next messages, which waited for
// it, after it. So the server's order is not the order they were typed in.
class MessageOrderTest : public MessagesEndToEndTest {
protected:
    static constexpr int count = 20;

    static QString typed(int i) { return (i % 2 ? QStringLiteral("对方%1") : QStringLiteral("我说%1")).arg(i); }

    // The conversation as played; returns the server's order of it.
    QStringList playWithOneStoredOnItsResend(bool itsEchoLost = false)
    {
        std::optional<qint64> lostLocalId;
        // The user's messages the server can have stored by now are shown sent, under their server ids.
        const auto ownSettled = [&] {
            const bool lostOneStored = serverOrder().contains(typed(2));
            return std::all_of(messages().cbegin(), messages().cend(), [&](const Message &m) {
                const bool waitsForTheLostOne =
                    !lostOneStored && lostLocalId && LocalMessageIds::isLocal(m.id) && m.id >= *lostLocalId;
                return m.senderId != meInChat || waitsForTheLostOne || m.status == QLatin1String("sent");
            });
        };
        for (int i = 0; i < count; ++i) {
            if (i % 2 == 1) {
                pushFromPeer(i);
            } else {
                const qsizetype framesBefore = hub.framesOfType(QStringLiteral("send_message")).size();
                if (i == 2) {
                    routes.loseNextSends(1);
                    routes.loseNextEchoes(itsEchoLost ? 1 : 0);
                }
                run->notifier->sendMessage(typed(i));
                if (i == 2) {
                    lostLocalId = messages().first().id;
                    // Its resend is due 15 s after this first frame went out.
                    EXPECT_TRUE(waitUntil(
                        [&] { return hub.framesOfType(QStringLiteral("send_message")).size() == framesBefore + 1; }));
                }
            }
            EXPECT_TRUE(waitUntil([&] { return messages().size() == i + 1 && ownSettled(); })) << "step " << i;
            clock.advance(1s);
        }
        const auto allStoredAndSent = [&] {
            return serverHistory.size() == count
                   && std::all_of(messages().cbegin(), messages().cend(), [](const Message &m) {
                          return m.status == QLatin1String("sent") && !LocalMessageIds::isLocal(m.id);
                      });
        };
        for (int second = 0; second < 60 && !waitUntil(allStoredAndSent, 100); ++second)
            clock.advance(1s);
        EXPECT_TRUE(allStoredAndSent()) << serverHistory.size() << " stored";
        const QStringList order = serverOrder();
        EXPECT_GT(order.indexOf(typed(2)), order.indexOf(typed(15)))
            << "the server stored the lost message after what the other sent meanwhile";
        return order;
    }

    QStringList serverOrder() const
    {
        QStringList order;
        for (const QJsonObject &m : serverHistory)
            order << m.value("content").toString();
        return order;
    }

    static QStringList oldestFirst(const QList<Message> &newestFirst)
    {
        QStringList order;
        for (const Message &m : newestFirst)
            order.prepend(m.content.value_or(QString()));
        return order;
    }

    QStringList shown() const { return oldestFirst(messages()); }

    // The stored rows in the order their times and ids give them.
    QStringList storedInOrder()
    {
        QList<Message> rows = run->storedRows();
        MessageOrder::sortMessages(rows, true);
        return oldestFirst(rows);
    }

    // Starts the client again and waits for its whole load: once the server's page is merged, its last
    // step asks what came after the newest message. (Its read mark is no sign: it is dropped while the
    // channel is still connecting.)
    void restart()
    {
        startRun();
        EXPECT_TRUE(waitUntil([&] { return run->catchUpsAsked > 0; })) << "the load never ended";
    }

    void expectEverywhereInTheServersOrder(const QStringList &stored)
    {
        EXPECT_TRUE(waitUntil([&] { return shown() == stored; })) << shown().join(' ').toStdString();
        EXPECT_TRUE(waitUntil([&] { return storedInOrder() == stored; })) << storedInOrder().join(' ').toStdString();
        restart();
        EXPECT_EQ(shown(), stored) << "after a restart";
    }
};

// The server's copy of each message comes back as an echo: the message takes
// its time and stands where the server stored it, in the view, in the stored
// rows, and after a restart on the same data folder.
TEST_F(MessageOrderTest, AMessageStoredOnItsResendStandsWhereTheServerPutItOnceItsEchoArrives)
{
    const QStringList stored = playWithOneStoredOnItsResend();
    ASSERT_FALSE(HasFailure());
    expectEverywhereInTheServersOrder(stored);
}

// The echo of the message stored late is lost on its way: the next pushed
// frame shows the gap, which is asked for and brings the echo.
TEST_F(MessageOrderTest, AMessageWhoseEchoIsLostStandsWhereTheServerPutItOnceTheGapIsFilled)
{
    const QStringList stored = playWithOneStoredOnItsResend(true);
    ASSERT_FALSE(HasFailure());
    expectEverywhereInTheServersOrder(stored);
}

// An acknowledgement carries the server's id but not its time: without the
// echo each message keeps the place it was typed at (it is not moved on a
// guess) until the server's page brings its copy, here when the chat opens again.
TEST_F(MessageOrderTest, WithoutAnEchoAMessageKeepsItsPlaceUntilTheServersPageBringsItsCopy)
{
    routes.setEchoesSends(false);
    const QStringList stored = playWithOneStoredOnItsResend();
    ASSERT_FALSE(HasFailure());
    QStringList typedOrder;
    for (int i = 0; i < count; ++i)
        typedOrder << typed(i);
    EXPECT_EQ(shown(), typedOrder);

    run->notifier->init(meInChat, std::nullopt); // opened again
    expectEverywhereInTheServersOrder(stored);
}

class MessagesRestartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = hub.listen(0);
        ASSERT_NE(port, 0);
    }

    // Lets time pass a second at a time until `done` holds (reconnects and resends are due to the clock).
    bool runUntil(const std::function<bool()> &done, int seconds = 120)
    {
        for (int second = 0; second < seconds; ++second) {
            if (waitUntil(done, 20))
                return true;
            clock.advance(1s);
        }
        return done();
    }

    QTemporaryDir dir;
    ManualClock clock;
    FakeWebSocketHub hub;
    RealtimeRoutes routes{hub};
    quint16 port = 0;
};

// Three messages typed while the server is unreachable, or while it stores
// the first but its acknowledgement never arrives; the client quits and starts
// again on the same folder and the server answers: each message is stored
// on the server once, shown once as sent under its server id, and no row
// stays behind "sending".
TEST_F(MessagesRestartTest, MessagesTypedBeforeAQuitAreSentOnceAfterTheRestart)
{
    enum class FirstRun { serverDown, acknowledgementsLost };
    for (const FirstRun firstRun : {FirstRun::serverDown, FirstRun::acknowledgementsLost}) {
        SCOPED_TRACE(firstRun == FirstRun::serverDown ? "server down" : "acknowledgements lost");
        QTemporaryDir folder;
        const qsizetype acceptedBefore = routes.acceptedClientMsgIds().size();
        if (firstRun == FirstRun::serverDown)
            hub.stopListening();
        routes.setAcknowledgesSends(false);
        {
            ClientRun run(folder.path(), port, clock);
            ASSERT_TRUE(waitUntil([&] { return !run.notifier->state().isLoading; }));
            for (const QString &text : {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")})
                run.notifier->sendMessage(text);
            if (firstRun == FirstRun::acknowledgementsLost) {
                // Once connected, the queue waits for the sync and then sends one message at a time: the
                // server stores the first, the other two wait. The clock moves only after the connection.
                ASSERT_TRUE(waitUntil([&] { return run.service->isConnected(); }));
                QCoreApplication::processEvents(); // the queue hears of the connection
                clock.advance(ChatSendQueue::resumeDelay);
                ASSERT_TRUE(waitUntil([&] { return routes.acceptedClientMsgIds().size() == acceptedBefore + 1; }))
                    << "the server stored the first";
            } else {
                runUntil([] { return false; }, 5);
            }
            ASSERT_EQ(run.messages().size(), 3);
            for (const Message &m : run.messages())
                EXPECT_EQ(m.status, QStringLiteral("sending"));
        }
        if (firstRun == FirstRun::serverDown) {
            ASSERT_EQ(hub.listen(port), port);
        }
        routes.setAcknowledgesSends(true);

        ClientRun again(folder.path(), port, clock);
        const auto allSent = [&] {
            return again.messages().size() == 3
                   && std::all_of(again.messages().cbegin(), again.messages().cend(), [](const Message &m) {
                          return m.status == QLatin1String("sent") && !LocalMessageIds::isLocal(m.id);
                      });
        };
        ASSERT_TRUE(runUntil(allSent)) << again.messages().size() << " shown";
        EXPECT_EQ(routes.acceptedClientMsgIds().size(), acceptedBefore + 3) << "each stored on the server once";
        QStringList shown;
        for (const Message &m : again.messages())
            shown << m.content.value_or(QString());
        EXPECT_EQ(shown, (QStringList{"三", "二", "一"}));
        // The rows follow the bubbles through the database's own queue.
        QStringList stored;
        EXPECT_TRUE(waitUntil([&] {
            stored.clear();
            for (const Message &row : again.storedRows())
                stored << QStringLiteral("%1 %2").arg(row.content.value_or(QString()), row.status);
            return stored == QStringList{"三 sent", "二 sent", "一 sent"};
        })) << "no row left sending: "
            << stored.join(QLatin1String(", ")).toStdString();
        EXPECT_TRUE(waitUntil([&] { return await(again.channelDatabase.getPendingCount()) == 0; }));
    }
}

} // namespace
} // namespace messages_end_to_end
