#include "providers/community_chat/community_chat_live.h"
#include "providers/community_chat/community_chat_rows.h"
#include "services/api/upload_service.h"
#include "support/encoded_image.h"
#include "support/fake_backend/upload_routes.h"

#include <QFile>
#include <QSignalSpy>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// How a send's answer is lost on its way back.
struct LostAnswer {
    const char *what;
    FakeReply (*answer)(const FakeReply &stored);
};

FakeReply dropTheConnection(const FakeReply &)
{
    return FakeReply::dropped();
}
FakeReply holdTheAnswer(const FakeReply &stored)
{
    return stored.held();
}
FakeReply answerWithAServerFault(const FakeReply &)
{
    return FakeReply::json(QJsonObject{{"detail", "Internal Server Error"}}, 500);
}

const LostAnswer droppedAnswer{"the connection dropped before the answer", dropTheConnection};
const LostAnswer answerPastTheLimit{"the answer held past the client's time limit", holdTheAnswer};
const LostAnswer faultAnswer{"a server fault", answerWithAServerFault};

// One user's community chat whose sends the server may store without the
// answer reaching the client. The new-message events of the sends can be
// held back on their way out, pushed only when the test says.
class CommunityChatUnansweredSendTest : public community_chat_live::LiveCommunityChatTest {
protected:
    void SetUp() override
    {
        LiveCommunityChatTest::SetUp();
        if (HasFatalFailure())
            return;
        storing = backend.handlerFor("POST", sendPath);
        backend.route("POST", sendPath, [this](const RecordedRequest &request) {
            // Only the first try of a send meets its loss; the client's own later tries get through.
            const QString clientMsgId = request.json().value("client_msg_id").toString();
            if (!nextLoss)
                return storing(request);
            const Loss loss = *std::exchange(nextLoss, std::nullopt);
            if (!loss.stores)
                unstored << request;
            return loss.lost->answer(loss.stores ? storing(request) : FakeReply::json(QJsonObject{}));
        });
        store->setPush([this](const QJsonObject &event) {
            if (holdEchoes)
                heldEchoes << event;
            else
                routes.push(event);
        });
        client = &openChat(1);
        QObject::connect(client->notifier.get(), &StateNotifierBase::stateChanged, client->notifier.get(), [this] {
            for (const QJsonObject &row : client->rows())
                if (row.value("status") == QLatin1String("failed"))
                    shownFailed.insert(row.value("client_msg_id").toString());
        });
        echoes = std::make_unique<QSignalSpy>(client->stores.channel.get(), &WebSocketService::messageStream);
    }

    CommunityChatNotifier &chat() { return *client->notifier; }

    // Starts a send and waits until no row of this device is still on its
    // way, letting the client's time run meanwhile (its time limit on an
    // answer the server holds, its wait before it sends again).
    void settle(const std::function<void()> &startSend)
    {
        startSend();
        const auto settled = [&] {
            if (chat().state().isSending)
                return false;
            for (const QJsonObject &row : client->rows())
                if (row.value("status") == QLatin1String("sending"))
                    return false;
            return true;
        };
        for (int second = 0; second < 120 && !settled(); ++second)
            if (!waitUntil(settled, 20))
                clock.advance(1s);
        EXPECT_TRUE(waitUntil(settled));
    }

    // The client id of the text's message.
    QString sendAndSettle(const QString &text)
    {
        QString clientMsgId;
        settle([&] {
            EXPECT_TRUE(chat().sendText(text, {}, std::nullopt));
            clientMsgId = client->rows().last().value("client_msg_id").toString();
        });
        return clientMsgId;
    }

    // The rows shown with this text.
    QList<QJsonObject> shownWith(const QString &text) const
    {
        QList<QJsonObject> rows;
        for (const QJsonObject &row : client->rows())
            if (row.value("content").toString() == text)
                rows << row;
        return rows;
    }

    // The messages the server stored with this text.
    QList<QJsonObject> storedWith(const QString &text)
    {
        QList<QJsonObject> rows;
        for (const QJsonObject &row : store->messages(community_chat_live::communityId))
            if (row.value("content").toString() == text)
                rows << row;
        return rows;
    }

    // Whether this device still keeps a row with this text to show failed at the next opening.
    bool keptUnsent(const QString &text)
    {
        for (const QJsonObject &row :
             await(client->stores.layer.loadUnsentCommunityRows(community_chat_live::communityId)))
            if (row.value("content").toString() == text)
                return true;
        return false;
    }

    // The message with this text is shown once, as the server stored it, and
    // is not kept to be shown failed at the next opening; its held event,
    // when it comes, adds nothing.
    void expectShownOnceAsStored(const QString &text)
    {
        const QList<QJsonObject> shown = shownWith(text);
        const QList<QJsonObject> stored = storedWith(text);
        ASSERT_EQ(shown.size(), 1);
        ASSERT_EQ(stored.size(), 1);
        EXPECT_FALSE(shown.first().contains("status")) << "shown as the server's message";
        EXPECT_EQ(shown.first().value("id").toInteger(), stored.first().value("id").toInteger());
        EXPECT_TRUE(waitUntil([&] { return !keptUnsent(text); })) << "not shown failed at the next opening";
        deliverHeldEchoes();
        EXPECT_EQ(shownWith(text).size(), 1) << "its late event adds nothing";
    }

    // The held new-message events reach the client at last.
    void deliverHeldEchoes()
    {
        const qsizetype expected = echoes->size() + heldEchoes.size();
        for (const QJsonObject &event : std::exchange(heldEchoes, {}))
            routes.push(event);
        EXPECT_TRUE(waitUntil([&] { return echoes->size() == expected; }));
    }

    struct Loss {
        const LostAnswer *lost;
        bool stores;
    };

    const QString sendPath = QStringLiteral("/communities/%1/chat/messages").arg(community_chat_live::communityId);
    FakeBackend::Handler storing;
    std::optional<Loss> nextLoss;    // what becomes of the next send
    QList<RecordedRequest> unstored; // sends that reached the server and were not stored
    bool holdEchoes = false;
    QList<QJsonObject> heldEchoes;
    community_chat_live::Client *client = nullptr;
    QSet<QString> shownFailed; // client ids of rows that were ever shown failed
    std::unique_ptr<QSignalSpy> echoes;
};

// A send whose answer is lost, its new-message event held back. Whether
// the server stored it or not, the message is never shown failed: it waits
// and goes again under its own client id, and ends as the server's message,
// stored once and shown once, also when its event comes late.
TEST_F(CommunityChatUnansweredSendTest, ASendWithoutAnAnswerIsNeverShownFailedAndEndsStoredOnce)
{
    int sent = 0;
    for (const bool stores : {true, false}) {
        for (const LostAnswer *lost : {&droppedAnswer, &answerPastTheLimit, &faultAnswer}) {
            SCOPED_TRACE(std::string(lost->what) + (stores ? ", stored" : ", not stored"));
            const QString text = QStringLiteral("第%1条：场馆见").arg(++sent);
            nextLoss = Loss{lost, stores};
            holdEchoes = true;
            const QString clientMsgId = sendAndSettle(text);
            holdEchoes = false;
            ASSERT_FALSE(nextLoss) << "the send reached the server";
            EXPECT_FALSE(shownFailed.contains(clientMsgId)) << "shown failed";
            expectShownOnceAsStored(text);
        }
    }
}

// The server stores a send only after the client gave up waiting: the
// message waits meanwhile, and when the server's copy comes (by its event
// or by the newest page) or the client sends it again, it is shown once,
// stored once.
TEST_F(CommunityChatUnansweredSendTest, AMessageTheServerStoresLateIsShownAndStoredOnce)
{
    for (const bool byEvent : {true, false}) {
        SCOPED_TRACE(byEvent ? "by its event" : "by the newest page");
        const QString text = byEvent ? QStringLiteral("迟到的消息") : QStringLiteral("晚到的消息");
        nextLoss = Loss{&answerPastTheLimit, false};
        holdEchoes = !byEvent;
        const int heldBefore = backend.heldCount();
        ASSERT_TRUE(chat().sendText(text, {}, std::nullopt));
        ASSERT_TRUE(waitUntil([&] { return backend.heldCount() > heldBefore; }));
        ASSERT_EQ(unstored.size(), 1);
        storing(unstored.first()); // the server gets to it at last
        unstored.clear();
        holdEchoes = false;
        if (!byEvent) {
            await(chat().loadMessages());
        }
        settle([] {});
        EXPECT_FALSE(shownFailed.contains(shownWith(text).value(0).value("client_msg_id").toString()));
        expectShownOnceAsStored(text);
        // The first try's answer, given up at the client's time limit long ago, is let go:
        // the line stopped waiting on it when the server's copy came, and nothing changes.
        backend.releaseHeld();
        settle([] {});
    }
}

// A picture goes the same way once uploaded: a copy the server stored is
// never shown failed and shows once, as the server's message.
TEST_F(CommunityChatUnansweredSendTest, APictureTheServerStoredWithoutAnsweringIsNeverShownFailed)
{
    installUploadRoutes(backend);
    QFile picture(dir.filePath(QStringLiteral("展台.png")));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write(testing_support::encodedImage({64, 48}, "png", Qt::darkCyan));
    picture.close();
    const PickedFile file = PickedFile::fromPath(picture.fileName());

    for (const LostAnswer *lost : {&droppedAnswer, &answerPastTheLimit, &faultAnswer}) {
        SCOPED_TRACE(lost->what);
        nextLoss = Loss{lost, true};
        holdEchoes = true;
        settle([&] {
            startDetached(chat().sendMedia(QStringLiteral("image"),
                                           [file] { return UploadService::instance().uploadImage(file); }));
        });
        holdEchoes = false;
        ASSERT_FALSE(nextLoss) << "the send reached the server";
        const QJsonObject stored = store->messages(community_chat_live::communityId).last();
        ASSERT_EQ(stored.value("message_type"), "image");
        EXPECT_FALSE(shownFailed.contains(stored.value("client_msg_id").toString()))
            << "a stored picture was shown failed";
        expectShownOnceAsStored(stored.value("content").toString());
    }
}

} // namespace
