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
            // Every copy of a send meets the loss of its first one (the network stack may send it again).
            const QString clientMsgId = request.json().value("client_msg_id").toString();
            if (nextLoss)
                losses.insert(clientMsgId, *std::exchange(nextLoss, std::nullopt));
            const auto loss = losses.constFind(clientMsgId);
            if (loss == losses.cend())
                return storing(request);
            if (!loss->stores)
                unstored << request;
            return loss->lost->answer(loss->stores ? storing(request) : FakeReply::json(QJsonObject{}));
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

    // Starts a send and waits until it has settled, letting the client's
    // time run while it waits on an answer the server holds.
    void settle(const std::function<void()> &startSend)
    {
        const int heldBefore = backend.heldCount();
        startSend();
        const auto settled = [&] { return !chat().state().isSending; };
        const auto waitsOnAHeldSend = [&] {
            return backend.heldCount() > heldBefore && backend.requests().last().path.endsWith(sendPath);
        };
        for (int second = 0; second < 60 && !settled(); ++second)
            if (!waitUntil(settled, 20) && waitsOnAHeldSend())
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
    QHash<QString, Loss> losses;     // by client id
    QList<RecordedRequest> unstored; // sends that reached the server and were not stored
    bool holdEchoes = false;
    QList<QJsonObject> heldEchoes;
    community_chat_live::Client *client = nullptr;
    QSet<QString> shownFailed; // client ids of rows that were ever shown failed
    std::unique_ptr<QSignalSpy> echoes;
};

// A send whose answer is lost, its new-message event held back. Whether
// the server stored it decides what the user sees: a stored message is
// never shown failed and becomes the server's message, shown once, also
// when its event comes late; one the server lacks is shown failed with a
// retry, which puts it on the server once.
TEST_F(CommunityChatUnansweredSendTest, ASendWithoutAnAnswerIsShownFailedExactlyWhenTheServerLacksIt)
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

            if (stores) {
                ASSERT_EQ(storedWith(text).size(), 1);
                EXPECT_FALSE(shownFailed.contains(clientMsgId)) << "a stored message was shown failed";
                expectShownOnceAsStored(text);
                continue;
            }
            ASSERT_TRUE(storedWith(text).isEmpty());
            const QList<QJsonObject> failed = shownWith(text);
            ASSERT_EQ(failed.size(), 1);
            EXPECT_EQ(failed.first().value("status"), "failed");
            ASSERT_EQ(failed.first().value("retryable"), QJsonValue(true)) << "offered to be sent again";

            const qsizetype eventsBefore = echoes->size();
            chat().retryMessage(failed.first());
            ASSERT_TRUE(waitUntil([&] { return echoes->size() == eventsBefore + 1; })) << "the retry's event came";
            EXPECT_TRUE(waitUntil([&] {
                const QList<QJsonObject> shown = shownWith(text);
                return shown.size() == 1 && !shown.first().contains("status");
            })) << "the retry's message is shown once, as the server's";
            EXPECT_EQ(storedWith(text).size(), 1) << "the server holds it once";
            EXPECT_TRUE(waitUntil([&] { return !keptUnsent(text); }));
        }
    }
}

// The server stores a send only after the client gave up waiting, and after
// the newest page lacked it: the message is shown failed. When its copy
// comes, by its event or by the newest page, the label goes: the message is
// shown once, as the server's.
TEST_F(CommunityChatUnansweredSendTest, AMessageShownFailedLosesTheLabelWhenTheServerStoresItLater)
{
    for (const bool byEvent : {true, false}) {
        SCOPED_TRACE(byEvent ? "by its event" : "by the newest page");
        const QString text = byEvent ? QStringLiteral("迟到的消息") : QStringLiteral("晚到的消息");
        nextLoss = Loss{&answerPastTheLimit, false};
        sendAndSettle(text);
        ASSERT_FALSE(unstored.isEmpty());
        const QList<QJsonObject> failed = shownWith(text);
        ASSERT_EQ(failed.size(), 1);
        ASSERT_EQ(failed.first().value("status"), "failed");

        holdEchoes = !byEvent;
        const qsizetype eventsBefore = echoes->size();
        storing(unstored.first()); // the server gets to it at last
        unstored.clear();
        holdEchoes = false;
        if (byEvent)
            ASSERT_TRUE(waitUntil([&] { return echoes->size() == eventsBefore + 1; }));
        else
            await(chat().loadMessages());
        expectShownOnceAsStored(text);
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
