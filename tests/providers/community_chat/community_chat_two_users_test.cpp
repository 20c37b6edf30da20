#include "providers/community_chat/community_chat_live.h"
#include "providers/community_chat/community_chat_rows.h"

#include <QSet>

using namespace std::chrono_literals;
using testing_support::waitUntil;

namespace {

using community_chat_live::Client;

class CommunityChatTwoUsersTest : public community_chat_live::LiveCommunityChatTest {
protected:
    void SetUp() override
    {
        LiveCommunityChatTest::SetUp();
        if (HasFatalFailure())
            return;
        first = &openChat(1);
        second = &openChat(2);
    }

    // The ids of a room's rows, each once, and how many rows are still unconfirmed.
    static std::pair<QList<qint64>, int> settled(const Client &client)
    {
        QList<qint64> ids;
        int unconfirmed = 0;
        for (const QJsonObject &row : client.rows()) {
            if (row.contains("status"))
                ++unconfirmed;
            else
                ids << CommunityChatRows::messageId(row).value_or(-1);
        }
        return {ids, unconfirmed};
    }

    Client *first = nullptr;
    Client *second = nullptr;
};

// New-message frames are duplicated at random, and the pushes of two
// messages die with the connections, which are cut halfway: the sync after
// each new authentication brings the lost frames. Both rooms must end with
// every message sent here once, and no row left unconfirmed.
TEST_F(CommunityChatTwoUsersTest, MessagesOfEachUserAppearOnceInTheOthersRoomOverAFaultyChannel)
{
    FakeWebSocketHub &hub = backend.webSocket();
    hub.setRandomFaults({0.0, 0.3, 0.0, 20261215, {QStringLiteral("message")}});
    constexpr int count = 30;
    for (int i = 0; i < count; ++i) {
        if (i == count / 2 - 2)
            hub.dropNextFrames(4); // both connections miss the next two messages
        Client &author = i % 2 ? *second : *first;
        sender = i % 2 ? 2 : 1;
        const qsizetype storedBefore = store->messages(community_chat_live::communityId).size();
        ASSERT_TRUE(author.notifier->sendText(QStringLiteral("第%1条：大家好").arg(i), {}, std::nullopt));
        ASSERT_TRUE(waitUntil([&] {
            return store->messages(community_chat_live::communityId).size() == storedBefore + 1;
        })) << "stored as its author's";
        if (i == count / 2 - 1) {
            hub.dropConnections();
            const auto bothConnected = [&] {
                return first->stores.channel->isConnected() && this->second->stores.channel->isConnected();
            };
            for (int second = 0; second < 120 && !bothConnected(); ++second) {
                waitUntil(bothConnected, 20);
                clock.advance(1s);
            }
            ASSERT_TRUE(bothConnected()) << "both reconnected";
        }
    }

    // The messages sent here, as the server numbered them.
    QSet<qint64> expected;
    for (const QJsonObject &row : store->messages(community_chat_live::communityId))
        if (!row.value("client_msg_id").toString().isEmpty())
            expected.insert(row.value("id").toInteger());
    ASSERT_EQ(expected.size(), count);
    const auto sentShown = [&](const QList<qint64> &ids) {
        QSet<qint64> shown;
        for (qint64 id : ids)
            if (expected.contains(id))
                shown.insert(id);
        return shown;
    };
    const auto complete = [&](const Client &client) {
        const auto [ids, unconfirmed] = settled(client);
        return unconfirmed == 0 && QSet<qint64>(ids.begin(), ids.end()).size() == ids.size()
               && sentShown(ids) == expected;
    };
    for (int step = 0; step < 300 && !(complete(*first) && complete(*second)); ++step) {
        waitUntil([&] { return complete(*first) && complete(*second); }, 20);
        clock.advance(1s);
    }
    for (const Client *client : {first, second}) {
        const auto [ids, unconfirmed] = settled(*client);
        EXPECT_EQ(unconfirmed, 0);
        EXPECT_EQ(QSet<qint64>(ids.begin(), ids.end()).size(), ids.size()) << "nothing twice";
        EXPECT_EQ(sentShown(ids), expected) << "nothing missing";
    }
    EXPECT_GT(hub.faultsInjected(), 3);
    EXPECT_GE(hub.framesOfType(QStringLiteral("join")).size(), 4) << "each room joined again after reconnecting";
}

} // namespace
