/*
 * Opens the share sheet in a real window, drives it with mouse clicks and checks what it sends, to
 * whom and in which order. The services behind it are in-memory lambdas: each sending one appends
 * a line to `sent` and then replies from `answers`, so one member records the traffic and the
 * other scripts refusals. They read the fixture's members when called, which lets a test change
 * the answers between two sends, while `targets` has to be ready before `open()`. The last test
 * needs no window and checks how a title and a preview picture are chosen for a post.
 */
#include "widgets/post/post_share_to_chat_sheet.h"

#include "platform/async/task_helpers.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "support/fake_backend/wait_until.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::waitUntil;

// Reaches the title and picture a shared post is sent with.
class PostShareToChatSheetTestAccess {
public:
    static QString postShareTitle(const Post &post) { return PostShareToChatSheet::_postShareTitle(post); }
    static std::optional<QString> postSharePreviewMediaUrl(const Post &post)
    {
        return PostShareToChatSheet::_postSharePreviewMediaUrl(post);
    }
};

namespace {

PostShareTarget friendTarget(qint64 id, const QString &name, int index)
{
    return {PostShareTargetType::friend_, User::fromJson({{"id", id}, {"username", name}, {"display_name", name}}),
            std::nullopt, index, false};
}

// Fills only the community and leaves the user empty, the reverse of a friend target. The index
// counts across both kinds: the fixture's two friends take 0 and 1, its community 2.
PostShareTarget communityTarget(qint64 id, const QString &name, int index)
{
    return {PostShareTargetType::community, std::nullopt, Community::fromJson({{"id", id}, {"name", name}}), index,
            false};
}

RawApiResponse ok(const QJsonValue &data = QJsonObject())
{
    RawApiResponse response;
    response.success = true;
    response.data = data;
    return response;
}

RawApiResponse refused(const QString &message)
{
    RawApiResponse response;
    response.success = false;
    response.message = message;
    return response;
}

class PostShareToChatSheetTest : public ::testing::Test {
protected:
    PostShareToChatSheetTest()
    {
        window.resize(400, 800);
        // Shown before any sheet opens, because `sheet()` and `snackShows()` accept only visible
        // widgets and a child of a hidden window is not visible.
        window.show();
        post.id = 42;
        post.content = QStringLiteral("上海漫展场贩清单");
        // The blank first entry must be skipped, so the expected messages carry the second one.
        post.images = QStringList{QStringLiteral("  "), QStringLiteral("posts/42-1.jpg")};
    }

    PostShareToChatSheet::Services services()
    {
        PostShareToChatSheet::Services s;
        s.loadTargets = [this]() -> QCoro::Task<QList<PostShareTarget>> { co_return targets; };
        s.sendToCommunity = [this](qint64 id, CommunityApiService::ChatMessage message) -> QCoro::Task<RawApiResponse> {
            // A missing picture is written as `-` and a missing related id as 0, so a dropped
            // field shows up in the compared text.
            sent << QStringLiteral("community:%1 %2 %3 %4 %5")
                        .arg(id)
                        .arg(message.content, message.messageType, message.mediaUrl.value_or("-"))
                        .arg(message.relatedId.value_or(0));
            co_return RawApiResponse(answers.value(QStringLiteral("community:%1").arg(id), ok()));
        };
        // Gives user n the conversation n * 10, as a string: friend 1 gets "10", which the sheet
        // has to turn into a number before it can send.
        s.getOrCreateConversation = [this](qint64 userId) -> QCoro::Task<RawApiResponse> {
            co_return RawApiResponse(conversations.value(
                userId, ok(QJsonObject{{"conversation", QJsonObject{{"id", QString::number(userId * 10)}}}})));
        };
        s.sendMessage = [this](qint64 conversationId, QString content, std::optional<QString> mediaUrl,
                               qint64 postId) -> QCoro::Task<RawApiResponse> {
            sent << QStringLiteral("conversation:%1 %2 %3 %4")
                        .arg(conversationId)
                        .arg(content, mediaUrl.value_or("-"))
                        .arg(postId);
            // Dividing by 10 leads back from the conversation to the friend, so a refusal for
            // conversation 20 is stored under `friend:2`. A key without an entry succeeds.
            co_return RawApiResponse(answers.value(QStringLiteral("friend:%1").arg(conversationId / 10), ok()));
        };
        return s;
    }

    // The targets arrive through a coroutine, so this waits until they are loaded. After a send
    // that closes the sheet, tests ask `sheet()` again and leave the returned reference alone.
    PostShareToChatSheet &open()
    {
        startDetached(PostShareToChatSheet::show(&window, post, services()));
        EXPECT_TRUE(waitUntil([this] { return sheet() && sheet()->isLoaded(); }));
        return *sheet();
    }
    // A closed sheet may still be a child of the window, so only a visible one counts and null
    // means closed.
    PostShareToChatSheet *sheet() const
    {
        for (auto *s : window.findChildren<PostShareToChatSheet *>())
            if (s->isVisible())
                return s;
        return nullptr;
    }
    void tap(const QString &key) { QTest::mouseClick(sheet()->tileOf(key), Qt::LeftButton, {}, QPoint(30, 10)); }
    void send() { QTest::mouseClick(sheet()->sendButton(), Qt::LeftButton); }
    bool snackShows(const QString &text) const
    {
        for (QLabel *label : window.findChildren<QLabel *>())
            if (label->isVisible() && label->text() == text)
                return true;
        return false;
    }

    QWidget window;
    Post post;
    QList<PostShareTarget> targets{friendTarget(1, "小雨", 0), friendTarget(2, "阿明", 1),
                                   communityTarget(7, "同好会", 2)};
    QHash<QString, RawApiResponse> answers;
    QHash<qint64, RawApiResponse> conversations;
    QStringList sent;
};

TEST_F(PostShareToChatSheetTest, AllSentOneAfterAnotherClosesTheSheetEvenForTargetsHiddenBySearch)
{
    targets[0].isRecent = true;
    PostShareToChatSheet &s = open();
    EXPECT_EQ(s.sectionTitles(), (QStringList{"最近", "好友", "群聊"}));
    tap("friend:1");
    tap("friend:2");
    tap("community:7");
    EXPECT_EQ(s.statusText(), QStringLiteral("已选 3 个"));
    // The search leaves the two friends without tiles, yet they stay selected and are still sent
    // to.
    s.searchField()->setText(QStringLiteral("同好"));
    EXPECT_EQ(s.tileOf("friend:1"), nullptr);
    send();
    ASSERT_TRUE(waitUntil([this] { return sheet() == nullptr; }));
    EXPECT_EQ(sent.join(QLatin1Char('|')).toStdString(),
              QStringLiteral("conversation:10 上海漫展场贩清单 posts/42-1.jpg 42|"
                             "conversation:20 上海漫展场贩清单 posts/42-1.jpg 42|"
                             "community:7 上海漫展场贩清单 post posts/42-1.jpg 42")
                  .toStdString());
    EXPECT_TRUE(waitUntil([this] { return snackShows(QStringLiteral("已发送给 3 个聊天")); }));
}

TEST_F(PostShareToChatSheetTest, AFailureStaysOnItsTargetAndRetrySendsOnlyToIt)
{
    answers.insert("friend:2", refused(QStringLiteral("对方已关闭私信")));
    PostShareToChatSheet &s = open();
    tap("friend:1");
    tap("friend:2");
    send();
    // `isSending` is also false before a send has begun, so a recorded failure is awaited as well.
    ASSERT_TRUE(waitUntil([&] { return !s.isSending() && !s.failures().isEmpty(); }));
    EXPECT_EQ(s.failures().value("friend:2"), QStringLiteral("对方已关闭私信"));
    // The target that was reached leaves the selection, which is what keeps a retry from sending
    // to it twice.
    EXPECT_EQ(s.selectedKeys(), QSet<QString>{"friend:2"});
    EXPECT_EQ(s.statusText(), QStringLiteral("失败 1 个，可重试"));
    EXPECT_EQ(s.sendButtonText(), QStringLiteral("重试"));
    EXPECT_EQ(s.tileOf("friend:2")->findChild<QLabel *>(QStringLiteral("tileSubtitle"))->text(),
              QStringLiteral("对方已关闭私信"));
    EXPECT_TRUE(waitUntil([this] { return snackShows(QStringLiteral("已发送 1 个，失败 1 个")); }));

    // With the refusal gone the retry succeeds, and with the record emptied it holds the retry's
    // messages alone.
    sent.clear();
    answers.clear();
    send();
    ASSERT_TRUE(waitUntil([this] { return sheet() == nullptr; }));
    EXPECT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().startsWith("conversation:20"));
}

TEST_F(PostShareToChatSheetTest, DeselectingAFailedTargetDropsItsFailureAndAFriendWithoutConversationIdFailsUnsent)
{
    // The request succeeds but its conversation id is 0, which counts as having no conversation.
    // The reply carries no message, so the general failure text appears on the target.
    conversations.insert(1, ok(QJsonObject{{"conversation", QJsonObject{{"id", 0}}}}));
    PostShareToChatSheet &s = open();
    tap("friend:1");
    send();
    ASSERT_TRUE(waitUntil([&] { return !s.isSending() && !s.failures().isEmpty(); }));
    EXPECT_EQ(s.failures().value("friend:1"), QStringLiteral("发送失败，请重试"));
    EXPECT_TRUE(sent.isEmpty()) << "no message without a conversation";
    EXPECT_FALSE(snackShows(QStringLiteral("已发送 0 个，失败 1 个")));
    // The failed target is still selected, so this tap deselects it and takes its failure along.
    tap("friend:1");
    EXPECT_TRUE(s.failures().isEmpty());
    EXPECT_EQ(s.statusText(), QStringLiteral("已选 0 个"));
}

TEST(PostShareMessage, TitleAndPreviewFollowWhatThePostHas)
{
    Post post;
    post.id = 9;
    post.content = QString(100, QLatin1Char('a'));
    EXPECT_EQ(PostShareToChatSheetTestAccess::postShareTitle(post),
              QString(80, QLatin1Char('a')) + QStringLiteral("…"));
    // The emoji takes two UTF-16 units, at positions 79 and 80. A cut at 80 units would keep its
    // first half, so the title stops at 79.
    post.content = QString(79, QLatin1Char('a')) + QStringLiteral("😀") + QStringLiteral("tail");
    EXPECT_EQ(PostShareToChatSheetTestAccess::postShareTitle(post), QString(79, QLatin1Char('a')) + QStringLiteral("…"))
        << "never half of a character";
    post.content = QStringLiteral("   ");
    EXPECT_EQ(PostShareToChatSheetTestAccess::postShareTitle(post), QStringLiteral("查看帖子 #9"));

    // Trimming only decides whether an entry is blank; the chosen one keeps its spaces.
    post.images = QStringList{QStringLiteral(" "), QStringLiteral(" a.jpg ")};
    EXPECT_EQ(PostShareToChatSheetTestAccess::postSharePreviewMediaUrl(post), QStringLiteral(" a.jpg ")) << "as stored";
    post.images.reset();
    post.thumbnailUrl = QStringLiteral("thumb.jpg");
    EXPECT_EQ(PostShareToChatSheetTestAccess::postSharePreviewMediaUrl(post), QStringLiteral("thumb.jpg"));
    post.thumbnailUrl = QStringLiteral("  ");
    EXPECT_EQ(PostShareToChatSheetTestAccess::postSharePreviewMediaUrl(post), std::nullopt);
}

} // namespace
