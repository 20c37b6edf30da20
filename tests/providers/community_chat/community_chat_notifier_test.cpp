/*
 * Checks the community chat from its opening through live events, history, jumps and sending to
 * recall and members. The usual path is to script the server, open the chat through the fixture,
 * act on the notifier, and compare the rows shown with the requests, cache entries or notices
 * recorded. Where work goes on by itself, waitUntil() waits for something to happen, while
 * settle() gives it the chance to happen before a test asserts that it did not. Tests of
 * unfinished sends set holdSends and complete the answers by hand, which lets them choose whether
 * the answer, a live event or an account change comes first.
 */
#include "providers/auth/account_scope.h"
#include "providers/chat_room_state.h"
#include "providers/community_chat/community_chat_fixture.h"
#include "providers/community_chat/community_chat_rows.h"
#include "utils/app_date_utils.h"

#include <QSignalSpy>

using namespace community_chat_testing;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// The event's conversation id stands beside the one inside the row. Passing null leaves out the
// event's only; the row from row() still names conversation 90 unless a test removes it.
QJsonObject newMessage(const QJsonObject &message, const QJsonValue &conversation = conversationId)
{
    QJsonObject event{{"event", "new_message"}, {"message", message}};
    if (!conversation.isNull())
        event.insert("conversation_id", conversation);
    return event;
}

// A null value gives an empty list, so a wait on a cache entry not yet written simply goes on
// waiting.
QStringList idsOf(const QJsonValue &list)
{
    QStringList ids;
    for (const QJsonValue &r : list.toArray())
        ids << r.toObject().value("id").toVariant().toString();
    return ids;
}

// ---- Opening ----

TEST_F(CommunityChatTest, CachedRowsStayWhenTheServerCannotBeReached)
{
    // Written before the notifier exists, so the row can only come from the cache.
    await(layer.write(CacheKeys::communityChatRecent(communityId), QJsonArray{row(1, peer, "缓存", 0)}));
    chatThrows = true;
    // Uses make() rather than opened(), so the spy is listening before the opening begins and
    // would catch a notice raised by it.
    QSignalSpy notices(&make(), &CommunityChatNotifier::notice);
    notifier->open();
    // Not loading is also the state before the opening has begun, so the wait asks for the request
    // to have been made as well.
    ASSERT_TRUE(waitUntil([&] { return !chatAsked.isEmpty() && !state().isLoading; }));
    EXPECT_EQ(ids(), QStringList{"1"});
    // With no page from the server, no older history is offered, and the failure stays silent as
    // long as cached rows are there to show.
    EXPECT_FALSE(state().hasMore);
    EXPECT_EQ(notices.count(), 0);
}

TEST_F(CommunityChatTest, TheFirstPageJoinsMarksReadAndMirrorsTheRowsIntoBothCaches)
{
    // The connection has to stand before the opening; only then do the join and the read report go
    // over the socket.
    websocket_testing::FakeWebSocketClient &client = connectChannel();
    // The page comes newest first, 31 before 30; the chat has to turn it round and take 30 as its
    // oldest row.
    newest = success(page({row(31, peer, "第二", 2), row(30, peer, "第一", 1)}, true));
    opened();
    EXPECT_EQ(ids(), (QStringList{"30", "31"}));
    EXPECT_TRUE(state().hasMore);
    EXPECT_EQ(state().oldestMessageId, 30);
    EXPECT_EQ(state().conversationId, conversationId);
    EXPECT_EQ(framesOfType("join").size(), 1);
    // Asserted rather than expected because the next line indexes the second frame: the join goes
    // out first, the read report after it.
    ASSERT_EQ(client.rawFrames.size(), 2);
    EXPECT_EQ(client.rawFrames[1].value("payload").toObject().value("event"), "conversation_read");
    // The read was reported over the socket, so it must not be reported a second time through the
    // API.
    EXPECT_TRUE(restReads.isEmpty());
    EXPECT_EQ(clearedUnread, QList<qint64>{conversationId});
    EXPECT_TRUE(ChatRoomState::isOpen(conversationId));
    EXPECT_EQ(idsOf(cached(CacheKeys::communityChatRecent(communityId))), (QStringList{"30", "31"}));
    // The same rows are kept under the conversation's key too, besides the community's own.
    EXPECT_EQ(idsOf(cached(CacheKeys::msgRecent(conversationId))), (QStringList{"30", "31"}));
    EXPECT_EQ(cached(CacheKeys::communityChatConversation(communityId)).toObject().value("id"), conversationId);

    // The server forgets rooms with the connection; a new one is joined again.
    client.callbacks.onConnectionStateChange(realtime::ConnectionState::disconnected);
    // The same client reports the loss and the return of the connection. The count of joins goes
    // from one to two without the chat being opened again.
    client.callbacks.onConnectionStateChange(realtime::ConnectionState::authenticated);
    settle();
    EXPECT_EQ(framesOfType("join").size(), 2);

    // The leave frame is expected straight after dispose(), with no events processed in between.
    // Teardown disposes the notifier once more, so a second call has to be harmless.
    notifier->dispose();
    EXPECT_EQ(framesOfType("leave").size(), 1);
    EXPECT_FALSE(ChatRoomState::isOpen(conversationId));
}

TEST_F(CommunityChatTest, WithoutAConversationNothingIsJoinedAndLiveRowsGoByCommunity)
{
    connectChannel();
    // The last argument leaves the conversation out of the page. The row itself still names 90,
    // and the checks below show that the chat does not take its conversation from there.
    newest = success(page({row(30, peer, "第一", 1)}, false, false));
    opened();
    EXPECT_EQ(state().conversationId, std::nullopt);
    EXPECT_TRUE(framesOfType("join").isEmpty());
    EXPECT_TRUE(framesOfType("send_event").isEmpty());
    EXPECT_TRUE(clearedUnread.isEmpty());
    EXPECT_TRUE(cached(CacheKeys::msgRecent(conversationId)).isNull());

    // Both live rows carry conversation 90, so only the community id can tell them apart: 13 is
    // dropped, 12 is listed.
    QJsonObject elsewhere = row(40, peer, "别的社群", 3);
    elsewhere.insert("community_id", 13);
    notifier->appendRealtimeMessage(newMessage(elsewhere, QJsonValue()));
    notifier->appendRealtimeMessage(newMessage(row(41, peer, "本社群", 4), QJsonValue()));
    EXPECT_EQ(ids(), (QStringList{"30", "41"}));
    EXPECT_EQ(previews, QStringList{"- 本社群 text"}) << "the list is reloaded, not patched";
}

TEST_F(CommunityChatTest, OpeningWhileDisconnectedMarksReadThroughTheApi)
{
    // The page holds no messages but names the conversation, which is enough to mark it read. No
    // channel was connected, so the API is the only way left.
    newest = success(page({}, false));
    opened();
    EXPECT_EQ(restReads, QList<qint64>{conversationId});
    EXPECT_EQ(clearedUnread, QList<qint64>{conversationId});
    EXPECT_TRUE(framesOfType("send_event").isEmpty());
}

TEST_F(CommunityChatTest, AFailedRowSurvivesReopeningUnlessThePageHoldsIt)
{
    newest = success(page({}, false));
    // A refusal fails the row at once, which gives the test a failed row without any waiting.
    sendAnswer = refused("网络繁忙", true);
    opened();
    ASSERT_TRUE(notifier->sendText("会失败", {}, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return !state().isSending; }));
    // Kept because both its local id and its client id are needed below, after the notifier
    // holding it is gone.
    const QJsonObject failed = state().messages.first();

    // opened() builds a new notifier, so the failed row can reach the list only through the cache.
    // It stands after row 30, which is older.
    newest = success(page({row(30, peer, "第一", 1)}, false));
    opened();
    EXPECT_EQ(ids(), (QStringList{"30", failed.value("id").toVariant().toString()})) << "from the cache, kept";

    // The server's copy has another id, 31, and shares the failed row's client id. That match
    // shows the message was stored after all, so the local row has to give way instead of standing
    // beside it.
    QJsonObject copy = row(31, me, "会失败", 61);
    copy.insert("client_msg_id", failed.value("client_msg_id"));
    newest = success(page({row(30, peer, "第一", 1), copy}, false));
    await(notifier->loadMessages());
    EXPECT_EQ(ids(), (QStringList{"30", "31"}));
}

// ---- Live events, presence ----

TEST_F(CommunityChatTest, LiveMessagesAreFilteredListedOnceAndPreviewed)
{
    newest = success(page({row(30, peer, "第一", 1)}, false));
    opened();
    // The event says 91 while its row says 90: the event's own id decides, and the message is
    // dropped.
    notifier->appendRealtimeMessage(newMessage(row(50, peer, "别的会话", 5), 91));
    // Here neither the event nor the row names a conversation. Once the chat knows its
    // conversation, a matching community id is no longer enough, unlike in a chat without one.
    QJsonObject withoutConversation = row(51, peer, "没有会话", 5);
    withoutConversation.remove("conversation_id");
    notifier->appendRealtimeMessage(newMessage(withoutConversation, QJsonValue()));
    // Another kind of event for the right conversation adds no row.
    notifier->appendRealtimeMessage({{"event", "message_recalled"}, {"conversation_id", conversationId}});
    EXPECT_EQ(ids(), QStringList{"30"});

    QJsonObject picture = row(52, peer, "https://cdn/p.jpg", 6);
    picture.insert("message_type", "image");
    picture.insert("media_url", "https://cdn/p.jpg");
    // The same picture arrives twice, once under "message" and once under "data". Both shapes are
    // read, the row is listed once by its id, and the preview is brought up to date each time.
    notifier->appendRealtimeMessage(newMessage(picture));
    notifier->appendRealtimeMessage({{"event", "new_message"}, {"data", picture}}); // the row carries the id
    EXPECT_EQ(ids(), (QStringList{"30", "52"}));
    EXPECT_EQ(previews, (QStringList{"90 https://cdn/p.jpg image", "90 https://cdn/p.jpg image"}));
    // The cache is written after the list has changed, so this waits instead of reading it once.
    EXPECT_TRUE(waitUntil([&] {
        return idsOf(cached(CacheKeys::msgRecent(conversationId))) == QStringList{"30", "52"};
    }));
}

TEST_F(CommunityChatTest, TheServersCopyOfAnOwnMessageReplacesItsSendingRow)
{
    opened();
    holdSends = true;
    // The surrounding spaces are cut off before sending, so the copy below carries the bare text.
    ASSERT_TRUE(notifier->sendText("  大家好  ", {}, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return heldSends.size() == 1; }));
    // By equal client id, in place and without a status.
    QJsonObject copy = row(60, me, "大家好", 60);
    // The client id is taken from the request the server got, as a real echo would carry it. Row
    // 60 takes over the sending row's place while the REST answer is still held.
    copy.insert("client_msg_id", *sent.first().clientMsgId);
    notifier->appendRealtimeMessage(newMessage(copy));
    EXPECT_EQ(ids(), QStringList{"60"});
    EXPECT_FALSE(state().messages.first().contains("status"));
    // The REST answer that follows finds the message listed and changes nothing.
    heldSends.first()->complete(success(QJsonObject{{"message", copy}}));
    settle();
    EXPECT_EQ(ids(), QStringList{"60"});

    // By equal sender, content, type and media within three minutes.
    ASSERT_TRUE(notifier->sendText("第二条", {}, std::nullopt));
    // This copy has no client id, so the match rests on its other fields. It is dated 09:01 and
    // the local row 09:00, one minute apart and so within the limit.
    notifier->appendRealtimeMessage(newMessage(row(61, me, "第二条", 61)));
    EXPECT_EQ(ids(), (QStringList{"60", "61"}));
}

// A copy with a client id completes that row alone: the same words typed on
// another device stay a message of their own beside the queued one, and a
// row shown as failed whose copy comes after all was stored: it loses its label.
TEST_F(CommunityChatTest, AnEchoCompletesOnlyTheRowOfItsClientIdFailedOrNot)
{
    opened();
    holdSends = true;
    ASSERT_TRUE(notifier->sendText("好", {}, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return heldSends.size() == 1; }));
    // Same sender and same words, but a client id of its own. It must not be taken for the echo of
    // the held message.
    QJsonObject otherDevice = row(70, me, "好", 70);
    otherDevice.insert("client_msg_id", "community_5_1");
    notifier->appendRealtimeMessage(newMessage(otherDevice));
    // Sorted, because only the set of statuses matters here; a row without a status counts as an
    // empty string.
    const auto statuses = [&] {
        QStringList all;
        for (const QJsonObject &listed : state().messages)
            all << listed.value("status").toString();
        all.sort();
        return all;
    };
    EXPECT_EQ(statuses(), (QStringList{"", "sending"})) << "the queued one is still on its way";

    heldSends.first()->complete(refused("稍后再试", true));
    ASSERT_TRUE(waitUntil([&] { return statuses() == QStringList{"", "failed"}; }));
    QJsonObject stored = row(71, me, "好", 71);
    // This copy carries the client id of the failed row, so it replaces that row. Rows 70 and 71
    // remain, both without a status.
    stored.insert("client_msg_id", *sent.first().clientMsgId);
    notifier->appendRealtimeMessage(newMessage(stored));
    EXPECT_EQ(ids(), (QStringList{"70", "71"}));
    EXPECT_EQ(statuses(), (QStringList{"", ""}));
}

TEST_F(CommunityChatTest, PresenceFollowsBooleansForThisCommunityOnly)
{
    // User 2 starts offline and user 3 online, so one member is online before any event comes.
    members = success(QJsonObject{{"members", QJsonArray{member(2, "阿花", false), member(3, "小李", true)}}});
    opened();
    ASSERT_EQ(state().onlineMembers().size(), 1);
    QSignalSpy changes(notifier.get(), &StateNotifierBase::stateChanged);
    // Four events that must not even signal a change: a text instead of a boolean, another
    // community, a member already online, and a user who is not in the list.
    notifier->applyCommunityPresence({{"community_id", communityId}, {"user_id", 2}, {"is_online", "true"}});
    notifier->applyCommunityPresence({{"community_id", 13}, {"user_id", 2}, {"is_online", true}});
    notifier->applyCommunityPresence({{"community_id", communityId}, {"user_id", 3}, {"is_online", true}});
    notifier->applyCommunityPresence({{"community_id", communityId}, {"user_id", 99}, {"is_online", true}});
    EXPECT_EQ(changes.count(), 0);
    // Ids may come as text, "12" and "2", but the online flag has to be a real boolean. This one
    // event brings the online members from one to two.
    notifier->applyCommunityPresence({{"community_id", "12"}, {"user_id", "2"}, {"is_online", true}});
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(state().onlineMembers().size(), 2);
}

// ---- History and jumps ----

TEST_F(CommunityChatTest, OlderPagesGoInFrontAndAnEmptyOneEndsTheHistory)
{
    // The minutes equal the ids, so sorting by time and sorting by id give the same order.
    newest = success(page({row(30, peer, "a", 30), row(31, peer, "b", 31)}, true));
    // Row 30 overlaps the list already shown and must not appear twice; only 29 is new.
    olderPages[30] = success(page({row(29, peer, "c", 29), row(30, peer, "a", 30)}, true, false));
    olderPages[29] = success(page({row(30, peer, "a", 30)}, true, false));
    opened();
    // The result tells whether rows were inserted. The request asks for rows before 30, the oldest
    // shown, and row 29 then becomes the next starting point.
    EXPECT_TRUE(await(notifier->loadMoreHistory()));
    EXPECT_EQ(ids(), (QStringList{"29", "30", "31"}));
    EXPECT_EQ(state().oldestMessageId, 29);
    EXPECT_EQ(idsOf(cached(CacheKeys::communityChatRecent(communityId))), (QStringList{"29", "30", "31"}));

    // Only rows already listed: nothing inserted, the flags still follow the page.
    EXPECT_FALSE(await(notifier->loadMoreHistory()));
    EXPECT_EQ(ids(), (QStringList{"29", "30", "31"}));
    EXPECT_EQ(state().oldestMessageId, 29);
    EXPECT_TRUE(state().hasMore);

    // The page claims that more follows but is empty. Emptiness wins, or the chat would go on
    // asking for the same page without end.
    olderPages[29] = success(page({}, true, false));
    EXPECT_FALSE(await(notifier->loadMoreHistory()));
    EXPECT_FALSE(state().hasMore);
    EXPECT_FALSE(state().isLoadingMore);
    // The opening is the 0, followed by one request before 30 and two before 29: the starting
    // point stays put when a page brings nothing new.
    EXPECT_EQ(chatAsked, (QList<qint64>{0, 30, 29, 29}));
}

TEST_F(CommunityChatTest, AJumpHighlightsListedRowsOrSwapsInAWindowThatIsNotCached)
{
    newest = success(page({row(30, peer, "a", 30)}, false));
    opened();
    // The row is already listed, so it is highlighted without asking the server for a window.
    EXPECT_TRUE(await(notifier->jumpToMessage(30)));
    EXPECT_EQ(state().highlightedMessageId, 30);
    EXPECT_TRUE(aroundAsked.isEmpty());
    notifier->clearHighlight();

    // The window holds 4 and 6 but not the wanted 5. The jump fails, and the list has to stay as
    // it was.
    around = success(page({row(4, peer, "x", 4), row(6, peer, "y", 6)}, false));
    EXPECT_FALSE(await(notifier->jumpToMessage(5)));
    EXPECT_EQ(ids(), QStringList{"30"});
    EXPECT_FALSE(state().isLoading);

    // An unsent row exists nowhere on the server, so no window can contain it; it has to be
    // carried over whenever the list is swapped.
    sendAnswer = refused("稍后再试", true);
    ASSERT_TRUE(notifier->sendText("未发出", {}, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return state().messages.last().value("status") == "failed"; }));
    const QString unsent = ids().last();
    // Twenty rows after the target: the window may end before the newest message.
    QJsonArray window{row(5, peer, "z", 5), row(4, peer, "x", 4)};
    QStringList windowIds{"4", "5"};
    for (int id = 6; id < 26; ++id) {
        window.append(row(id, peer, "w", id));
        windowIds << QString::number(id);
    }
    // A window reports older rows as "has_more_before", where an ordinary page says "has_more".
    around = success(QJsonObject{{"messages", window}, {"has_more_before", true}});
    EXPECT_TRUE(await(notifier->jumpToMessage(5)));
    EXPECT_EQ(ids(), windowIds + QStringList{unsent}) << "the unsent row stays";
    EXPECT_EQ(state().oldestMessageId, 4);
    EXPECT_TRUE(state().hasMore);
    EXPECT_TRUE(state().hasNewer);
    EXPECT_EQ(state().highlightedMessageId, 5);
    // The cache still holds the newest rows with the unsent one. Storing the window there would
    // make the next opening start in the middle of the history.
    EXPECT_EQ(idsOf(cached(CacheKeys::communityChatRecent(communityId))), (QStringList{"30", unsent}));

    // A live message is not put under a window that ends before the newest.
    notifier->appendRealtimeMessage(newMessage(row(40, peer, "新", 40)));
    EXPECT_FALSE(ids().contains("40"));

    // A window with fewer rows after its target reaches the newest message: it is the list, cached.
    around = success(QJsonObject{{"messages", QJsonArray{row(40, peer, "x", 40), row(41, peer, "y", 41)}}});
    // Only one row, 41, follows the target this time, so nothing newer is left out. The window
    // becomes the ordinary list, and both it and the unsent row go into the cache.
    EXPECT_TRUE(await(notifier->jumpToMessage(40)));
    EXPECT_FALSE(state().hasNewer);
    EXPECT_TRUE(waitUntil([&] {
        return idsOf(cached(CacheKeys::communityChatRecent(communityId))) == QStringList{"40", "41", unsent};
    }));
}

// ---- Sending ----

TEST_F(CommunityChatTest, ATextSendShowsALocalRowThenTheServersRowInItsPlace)
{
    newest = success(page({row(30, peer, "原文", 1)}, false));
    opened();
    // Nothing but spaces is no message: the call reports false and no row is shown.
    EXPECT_FALSE(notifier->sendText("   ", {}, std::nullopt));
    holdSends = true;
    ASSERT_TRUE(notifier->sendText(" 回复你 ", {2, 3}, state().messages.first()));
    // Read straight after the call, with no events processed: the local row is in the list before
    // sendText() returns. The copy stays usable after the server's row has replaced it.
    const QJsonObject local = state().messages.last();
    ASSERT_TRUE(notifier->sendText("第二条", {}, std::nullopt)) << "shown at once, in line behind the first";
    EXPECT_EQ(state().messages.last().value("content"), "第二条");

    EXPECT_EQ(local.value("status"), "sending");
    EXPECT_EQ(local.value("content"), "回复你");
    EXPECT_EQ(local.value("sender_id"), me);
    EXPECT_EQ(local.value("sender").toObject().value("display_name"), "小明");
    EXPECT_EQ(local.value("quote_message_id"), 30);
    EXPECT_EQ(local.value("quote_preview"), "原文");
    EXPECT_EQ(local.value("mention_user_ids"), (QJsonArray{2, 3}));
    EXPECT_EQ(local.value("conversation_id"), conversationId);
    // Local ids start far above server ids such as 501, so the two cannot be confused within one
    // list.
    EXPECT_GE(local.value("id").toInteger(), LocalMessageIds::firstLocalId);
    // The time is that of the manual clock, not of the machine.
    EXPECT_EQ(AppDateUtils::parseServerTime(local.value("created_at").toString())->toMSecsSinceEpoch(), clock.nowMs());
    ASSERT_TRUE(waitUntil([&] { return heldSends.size() == 1; }));
    EXPECT_EQ(sent.first().quoteMessageId, 30);
    EXPECT_EQ(sent.first().mentionUserIds, (QList<qint64>{2, 3}));
    EXPECT_EQ(sent.first().clientMsgId, local.value("client_msg_id").toString());
    EXPECT_EQ(previews.first(), "90 回复你 text");
    // The sound belongs to pressing send, so the queued second message has played it too, although
    // its request has not gone out.
    EXPECT_EQ(sounds, 2);
    // Gives a second request the chance to go out, so that the count of one means something.
    settle();
    EXPECT_EQ(sent.size(), 1) << "the second waits for the first";

    // The first answer frees the line. The echoes take ids 501 and 502 in the order of sending,
    // and each replaces its own local row.
    heldSends.first()->complete(echo(sent.first()));
    ASSERT_TRUE(waitUntil([&] { return heldSends.size() == 2; }));
    EXPECT_EQ(sent.last().content, "第二条");
    heldSends.last()->complete(echo(sent.last()));
    ASSERT_TRUE(waitUntil([&] { return ids() == QStringList{"30", "501", "502"}; }));
    EXPECT_FALSE(state().messages.last().contains("status"));

    // No mentions: [] in the row, nothing in the request.
    ASSERT_TRUE(notifier->sendText("无提及", {}, std::nullopt));
    // The row holds an empty array while the request leaves the field out altogether, so the two
    // have to be checked apart.
    EXPECT_EQ(state().messages.last().value("mention_user_ids"), QJsonValue(QJsonArray()));
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 3; }));
    EXPECT_EQ(sent.last().mentionUserIds, std::nullopt);
}

TEST_F(CommunityChatTest, RefusedOrBrokenSendsFailTheRowAndSaySo)
{
    // The clock is never advanced here, so no outcome below can come from a timed second try.
    opened();
    QSignalSpy notices(notifier.get(), &CommunityChatNotifier::notice);
    struct Case {
        std::optional<RawApiResponse> answer;
        bool throws;
        QString status;
        QString message;
        bool retryable;
    };
    // A send that throws fails with its retry and holds up nothing: the sends after it go.
    const Case cases[] = {
        {std::nullopt, true, "failed", "发送失败，请重试", true},
        {refused("内容违规", false), false, "failed", "内容违规", false},
        {success(QJsonValue("no map")), false, "sending", "", false},
    };
    for (const Case &c : cases) {
        sendAnswer = c.answer;
        sendThrows = c.throws;
        // Rows and notices pile up over the cases, so each case counts from where the last one
        // ended.
        const qsizetype before = notices.count();
        const qsizetype sendsBefore = sent.size();
        ASSERT_TRUE(notifier->sendText("一条", {}, std::nullopt));
        // Would time out if the failed message of the case before still held its place in the
        // line.
        ASSERT_TRUE(waitUntil([&] { return sent.size() == sendsBefore + 1; })) << "nothing holds up the line";
        settle();
        const QJsonObject last = state().messages.last();
        EXPECT_EQ(last.value("status"), c.status);
        if (c.status == "failed") {
            EXPECT_EQ(last.value("failure_message"), c.message);
            EXPECT_EQ(last.value("retryable"), c.retryable);
            EXPECT_EQ(notices.count(), before + 1);
            // The guard keeps last() from being called on an empty list when the expectation above
            // it has already failed.
            EXPECT_EQ(notices.isEmpty() ? QString() : notices.last().first().toString(), c.message);
        } else {
            EXPECT_EQ(notices.count(), before);
        }
    }
    // The three messages have the same text and were sent at the same instant of the standing
    // clock, so neither can be what keeps their ids apart.
    const QStringList all = ids();
    const QSet<QString> distinct(all.begin(), all.end());
    EXPECT_EQ(distinct.size(), 3) << "every local row has its own id";
}

// A send whose answer never came (or a server fault answered) may have been
// stored all the same, or not: it is never shown failed. It waits, and goes
// again by itself under its own client id after a wait, or at once when the
// connection comes back; the server keeps it once. A refusal is the
// server's word: failed at once, with no second try.
TEST_F(CommunityChatTest, ASendWithoutAnAnswerWaitsAndGoesAgainUnderItsOwnClientId)
{
    websocket_testing::FakeWebSocketClient &client = connectChannel();
    opened();
    QSignalSpy notices(notifier.get(), &CommunityChatNotifier::notice);
    // A status but no message: the server answered, yet not with a decision about the message, so
    // it is treated like a missing answer.
    RawApiResponse serverFault;
    serverFault.statusCode = 503;
    const struct {
        const char *name;
        RawApiResponse answer;
        bool byReconnection; // else after the wait
    } unanswered[] = {
        {"no answer", noAnswer(), false},
        {"server fault", serverFault, false},
        {"no answer, the connection back", noAnswer(), true},
    };
    for (const auto &c : unanswered) {
        SCOPED_TRACE(c.name);
        holdSends = true;
        // Both lists are emptied for each case, so first() is the original try and a size of two
        // means exactly one more.
        heldSends.clear();
        sent.clear();
        ASSERT_TRUE(notifier->sendText(QString::fromUtf8(c.name), {}, std::nullopt));
        ASSERT_TRUE(waitUntil([&] { return heldSends.size() == 1; }));
        // Only the answer is given here; the clock stays put, so the next try must not start yet.
        heldSends.first()->complete(c.answer);
        settle();
        EXPECT_EQ(state().messages.last().value("status"), "sending") << "waiting, not failed";
        EXPECT_EQ(notices.count(), 0);
        EXPECT_EQ(sent.size(), 1) << "nothing goes before the wait";
        if (c.byReconnection) {
            // The clock has not moved, so only the returning connection can set off the second
            // try.
            client.callbacks.onConnectionStateChange(realtime::ConnectionState::disconnected);
            client.callbacks.onConnectionStateChange(realtime::ConnectionState::authenticated);
        } else {
            // The second case advances by the first wait only, although the case before had
            // already used one: a new message starts its waiting afresh.
            clock.advance(CommunityChatOutgoing::firstWait);
        }
        ASSERT_TRUE(waitUntil([&] { return heldSends.size() == 2; }));
        // The unchanged client id is what lets the server recognise the repeat and keep the
        // message once.
        EXPECT_EQ(sent.last().clientMsgId, sent.first().clientMsgId) << "the same message again";
        heldSends.last()->complete(echo(sent.last()));
        ASSERT_TRUE(waitUntil([&] { return !state().messages.last().contains("status"); }));
    }

    // From here on the answer comes at once, as a refusal with a status.
    holdSends = false;
    sendAnswer = refused("内容违规", false);
    sent.clear();
    ASSERT_TRUE(notifier->sendText("违规", {}, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return state().messages.last().value("status") == "failed"; }));
    EXPECT_EQ(notices.count(), 1);
    // Moves past the longest wait there is, so a planned second try would have to show up in the
    // count.
    clock.advance(CommunityChatOutgoing::longestWait);
    settle();
    EXPECT_EQ(sent.size(), 1) << "a refusal is not sent again by itself";
}

// A message whose event shows it stored holds the line no longer: the next
// message goes at once, while the first one's answer is still awaited or
// while it waits for its next try after a server fault. The client's time
// stands still: no time limit and no wait lets it go.
TEST_F(CommunityChatTest, AMessageItsEventShowsStoredLetsTheNextOneGoAtOnce)
{
    // The channel is connected, but its state never changes during the test, so a reconnection
    // cannot be what sends the second message.
    connectChannel();
    opened();
    RawApiResponse serverFault;
    serverFault.statusCode = 503;
    const struct {
        const char *name;
        std::optional<RawApiResponse> firstAnswer; // none: still awaited when the event comes
    } cases[] = {
        {"its answer awaited", std::nullopt},
        {"its next try waiting", serverFault},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString first = QStringLiteral("%1：第一条").arg(QString::fromUtf8(c.name));
        const QString second = QStringLiteral("%1：第二条").arg(QString::fromUtf8(c.name));
        holdSends = true;
        heldSends.clear();
        sent.clear();
        ASSERT_TRUE(notifier->sendText(first, {}, std::nullopt));
        ASSERT_TRUE(waitUntil([&] { return heldSends.size() == 1; }));
        // Built once and used for both the event and the late answer, so both carry the same
        // server id. A second echo() would make it look like another message.
        const RawApiResponse stored = echo(sent.first());
        // In the second case the fault is answered now, which leaves the first message waiting for
        // its next try; in the first case its request stays open.
        if (c.firstAnswer)
            heldSends.first()->complete(*c.firstAnswer);
        settle();
        ASSERT_TRUE(notifier->sendText(second, {}, std::nullopt));
        settle();
        ASSERT_EQ(sent.size(), 1) << "the second waits while the first may not be stored";

        // The event shows that the first message is stored, so nothing is left to wait for and the
        // line moves on without its answer or its timer.
        notifier->appendRealtimeMessage(
            QJsonObject{{"event", "new_message"}, {"message", stored.data->toObject().value("message")}});
        ASSERT_TRUE(waitUntil([&] { return sent.size() == 2; })) << "the second goes at once";
        EXPECT_EQ(sent.last().content, second);
        heldSends.last()->complete(echo(sent.last()));
        // The answer finds the row already replaced by the event and must not add another.
        if (!c.firstAnswer)
            heldSends.first()->complete(stored); // late, and adds nothing
        ASSERT_TRUE(waitUntil([&] { return !state().messages.last().contains("status"); }));
        settle();
        // Counts only rows without a status: a message still marked as sending would give 0, one
        // listed twice would give 2.
        for (const QString &text : {first, second}) {
            int shown = 0;
            for (const QJsonObject &row : state().messages)
                shown += row.value("content") == text && !row.contains("status") ? 1 : 0;
            EXPECT_EQ(shown, 1) << text.toStdString() << " shown once, as stored";
        }
        EXPECT_EQ(sent.size(), 2) << "nothing sent twice";
    }
}

TEST_F(CommunityChatTest, MediaIsUploadedFirstAndOnlyThenShown)
{
    opened();
    QSignalSpy notices(notifier.get(), &CommunityChatNotifier::notice);
    UploadResponse refusedUpload;
    refusedUpload.message = QStringLiteral("文件过大");
    // The upload's own reason is shown to the user, and no row is left behind.
    await(notifier->sendMedia("image", [&]() -> QCoro::Task<UploadResponse> { co_return refusedUpload; }));
    EXPECT_TRUE(state().messages.isEmpty());
    EXPECT_EQ(notices.last().first().toString(), "文件过大");

    UploadResponse noUrl;
    // The upload reports success but gives an empty address, so there is nothing to send; a
    // general message takes the place of the missing reason.
    noUrl.success = true;
    noUrl.data = QJsonObject{{"url", ""}};
    await(notifier->sendMedia("image", [&]() -> QCoro::Task<UploadResponse> { co_return noUrl; }));
    EXPECT_TRUE(state().messages.isEmpty());
    EXPECT_EQ(notices.last().first().toString(), "发送媒体失败，请重试");

    UploadResponse uploaded;
    uploaded.success = true;
    // The address is nested and called "file_url" here, while the account test below gives a plain
    // "url"; both shapes have to be understood.
    uploaded.data = QJsonObject{{"data", QJsonObject{{"file_url", "https://cdn/v.mp4"}}}};
    auto upload = std::make_shared<Pending<UploadResponse>>();
    // The task is kept without being awaited. It runs up to the pending upload at once, so the
    // next line already sees the chat sending.
    auto running = notifier->sendMedia("video", [upload]() -> QCoro::Task<UploadResponse> {
        auto waiting = upload->wait();
        co_return co_await std::move(waiting);
    });
    EXPECT_TRUE(state().isSending) << "uploading";
    bool secondUploadStarted = false;
    // This call ends at once without starting its upload, because the first one is still running.
    await(notifier->sendMedia("image", [&]() -> QCoro::Task<UploadResponse> {
        secondUploadStarted = true;
        co_return uploaded;
    }));
    EXPECT_FALSE(secondUploadStarted) << "one upload at a time";
    EXPECT_TRUE(state().messages.isEmpty()) << "nothing shown before the upload ends";

    // Set before the upload ends, because the send that follows it has to be caught as well.
    holdSends = true;
    upload->complete(uploaded);
    // The task ends with the upload, not with the send: the chat is no longer marked as sending
    // while the message itself is still held.
    await(std::move(running));
    EXPECT_FALSE(state().isSending);
    ASSERT_TRUE(waitUntil([&] { return heldSends.size() == 1; }));
    const QJsonObject local = state().messages.last();
    EXPECT_EQ(local.value("content"), "https://cdn/v.mp4");
    EXPECT_EQ(local.value("media_url"), "https://cdn/v.mp4");
    EXPECT_EQ(local.value("message_type"), "video");
    EXPECT_EQ(previews.last(), "90 https://cdn/v.mp4 video");
    // From here on a picture or video behaves like a text: a refusal turns its row into a failed
    // one with the server's reason.
    heldSends.first()->complete(refused("发送太频繁", true));
    ASSERT_TRUE(waitUntil([&] { return state().messages.last().value("status") == "failed"; }));
    EXPECT_EQ(state().messages.last().value("failure_message"), "发送太频繁");
}

// The user signs out and another account signs in while a text's answer, or
// a picture's upload, is still on its way: the chat ends with the first
// session, the picture is never sent, and neither the late answer nor
// anything else writes the first account's rows into the second account's
// cache or conversation list.
TEST_F(CommunityChatTest, ASendUnderWayWhenTheAccountSignsOutLeavesNothingInTheNextAccount)
{
    // Stands in for the signed-in account, so the test can sign out and in by setting a value. The
    // override below makes the app's own provider follow it.
    const StateProvider<std::optional<qint64>> account(
        [](Ref &) { return std::make_unique<StateController<std::optional<qint64>>>(std::optional<qint64>(me)); });
    ProviderContainer container{
        {signedInUserIdProvider.overrideWith([&account](Ref &ref) { return ref.watch(account); })}};
    auto upload = std::make_shared<Pending<UploadResponse>>();
    // Kept outside the cases because the task begins in one step and is awaited in the other.
    std::optional<QCoro::Task<>> media;
    struct Case {
        const char *underWay;
        std::function<void()> start;
        std::function<void()> finish;
    };
    const Case cases[] =
        {
            {"a text's answer",
             [&] {
        holdSends = true;
        ASSERT_TRUE(notifier->sendText("退出前的话", {}, std::nullopt));
        ASSERT_TRUE(waitUntil([&] { return heldSends.size() == 1; }));
             },
             [&] { heldSends.first()->complete(echo(sent.first())); }},
            {"a picture's upload",
             [&] {
        media = notifier->sendMedia("image", [upload]() -> QCoro::Task<UploadResponse> {
            auto waiting = upload->wait();
            co_return co_await std::move(waiting);
        });
             },
             [&] {
        UploadResponse uploaded;
        uploaded.success = true;
        uploaded.data = QJsonObject{{"url", "https://cdn/p.png"}};
        upload->complete(uploaded);
        await(std::move(*media));
            }},
        };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.underWay);
        // The second case begins after the first has left the other account signed in, so the
        // first account and its database are brought back each time.
        container.readNotifier(account).setState(me);
        await(layer.initDb(QString::number(me)));
        sent.clear();
        heldSends.clear();
        // Ties the chat to the account of the container; the changes below reach it only through
        // this.
        opened().endWithAccountOf(container);
        c.start();
        // Taken after the start, because sending a text changes the preview rightly while its own
        // account is still signed in.
        const QStringList previewsBefore = previews;

        // Goes through a sign-out in order: the account, the memory cache, the database, and only
        // then the next account with its own database.
        container.readNotifier(account).setState(std::nullopt);
        layer.clearAll();
        await(layer.closeDb());
        container.readNotifier(account).setState(peer);
        await(layer.initDb(QString::number(peer)));
        ASSERT_TRUE(waitUntil([&] { return !notifier->mounted(); })) << "the chat ends with its session";
        EXPECT_FALSE(notifier->sendText("换号之后", {}, std::nullopt));
        // The answer or the upload completes only now, when the other account's database is the
        // open one; anything written from here on would land there.
        c.finish();
        // Waits until the notifier's running steps have ended, so the checks below cannot come too
        // early for a late write.
        release();

        // The text's own account sends it again at its next opening; the picture never goes.
        EXPECT_EQ(std::count_if(sent.cbegin(), sent.cend(),
                                [](const auto &message) { return message.messageType == "image"; }),
                  0)
            << "nothing goes out under the next account";
        EXPECT_EQ(previews, previewsBefore);
        // Reads from the second account's database, where a row of the first would show up under
        // the same keys.
        for (const QString &key : {CacheKeys::communityChatRecent(communityId), CacheKeys::msgRecent(conversationId),
                                   CacheKeys::communityChatConversation(communityId)})
            EXPECT_TRUE(cached(key).isNull()) << key.toStdString();
    }
}

// 重试 sends the failed message itself again, under its own id and client
// id, with its quote and mentions; the server's row takes its place.
TEST_F(CommunityChatTest, RetryResendsAFailedRowUnderItsOwnClientIdWithItsQuoteAndMentions)
{
    // The failed row below is made by hand and never listed, so the retry has to work from the row
    // it is given.
    opened();
    // The fields come in mixed shapes, as an older row might hold them: the quote id is text under
    // a camel-case name, and of the mentions "12" becomes 12, "x" is dropped and 3 stays.
    QJsonObject failed{{"id", 1'900'000'000'000LL},
                       {"client_msg_id", "community_12_1900000000000000"},
                       {"content", "再来"},
                       {"status", "failed"},
                       {"retryable", true},
                       {"quoteMessageId", "30"},
                       {"quote_preview", "原文"},
                       {"mention_user_ids", QJsonArray{"12", "x", 3}},
                       {"created_at", "2026-12-01T08:59:00Z"}};
    // A row marked as not retryable is ignored, even when the call is made for it.
    notifier->retryMessage(QJsonObject{{"id", 5}, {"content", "不可重试"}, {"retryable", false}});
    EXPECT_TRUE(sent.isEmpty());

    notifier->retryMessage(failed);
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 1; }));
    EXPECT_EQ(sent.first().quoteMessageId, 30);
    EXPECT_EQ(sent.first().mentionUserIds, (QList<qint64>{12, 3}));
    EXPECT_EQ(sent.first().clientMsgId, "community_12_1900000000000000");
    ASSERT_TRUE(waitUntil([&] { return ids().contains("501"); }));
    // The local id has to disappear along with the failed state, or the message would stand there
    // twice.
    EXPECT_FALSE(ids().contains("1900000000000"));
}

TEST_F(CommunityChatTest, RecallAsksTheServerAndReloadsOrShowsItsReason)
{
    newest = success(page({row(30, me, "撤回我", 1)}, false));
    opened();
    QSignalSpy notices(notifier.get(), &CommunityChatNotifier::notice);
    // With false as the second argument the server is not asked at all.
    await(notifier->recallMessage(30, false));
    EXPECT_TRUE(recalled.isEmpty());

    // A refusal shows the server's reason and leaves the row as it is.
    recallAnswer = refused("超过撤回时限", false);
    await(notifier->recallMessage(30, true));
    EXPECT_EQ(notices.last().first().toString(), "超过撤回时限");
    EXPECT_EQ(ids(), QStringList{"30"});

    QJsonObject gone = row(30, me, "撤回我", 1);
    gone.insert("is_recalled", true);
    // The recalled row is scripted for the next page, since the answer to the recall carries no
    // row. It can only appear if the chat loads its messages again.
    newest = success(page({gone}, false));
    recallAnswer = success(QJsonObject());
    await(notifier->recallMessage(30, true));
    ASSERT_TRUE(waitUntil([&] { return state().messages.first().value("is_recalled") == true; }));
    // Two requests for three calls: the refused one and the accepted one.
    EXPECT_EQ(recalled, (QList<qint64>{30, 30}));
}

// ---- Members ----

TEST_F(CommunityChatTest, MembersAreReadTolerantlyAndLoadedOnDemand)
{
    // A bare array instead of an object with "members", holding two sound members, one with a
    // number as its role and no user, and a plain text. Only the two sound ones may remain.
    members = success(
        QJsonArray{member(2, "阿花", true), QJsonObject{{"user_id", 4}, {"role", 5}}, "x", member(3, "小李", false)});
    // The opening meets the failure first and has to get through it: opened() returns with an
    // empty member list.
    membersThrow = true;
    opened();
    EXPECT_TRUE(state().members.isEmpty());
    // Here the caller asked for the members, so the error is passed on. The failure must not count
    // as loaded, or the next call would not ask again.
    EXPECT_THROW(await(notifier->ensureMembersLoaded()), std::runtime_error);

    membersThrow = false;
    await(notifier->ensureMembersLoaded());
    ASSERT_EQ(state().members.size(), 2) << "the unreadable member is skipped";
    // The members are there now, so this call makes no request.
    await(notifier->ensureMembersLoaded());
    // One request from the opening, one that threw, and one that succeeded; the fourth chance to
    // ask was not taken.
    EXPECT_EQ(membersAsked, 3);
}

} // namespace
