/*
 * Checks three helpers for conversations with tables of input and expected output: the one-line
 * preview, the title and the search filter. Small builders make a direct or a community
 * conversation in memory, and the tests pass these straight to a helper, so no widget, server or
 * event loop takes part. In the two tables a failed row is named by its label or its query.
 */
#include "widgets/chat/karvo_conversation_helpers.h"

#include <gtest/gtest.h>

namespace {

// Leaves lastMessage unset when no lastText is given, so a call with three arguments makes a
// conversation in which nothing was written yet. The user's id is kept apart from the
// conversation's: conversation 1 has user 101.
Conversation direct(qint64 id, std::optional<QString> displayName, const QString &username,
                    std::optional<QString> lastText = std::nullopt)
{
    Conversation c;
    c.id = id;
    User other;
    other.id = id + 100;
    other.displayName = displayName;
    other.username = username;
    c.otherUser = other;
    if (lastText) {
        Message last;
        last.content = lastText;
        c.lastMessage = last;
    }
    return c;
}

Conversation community(qint64 id, std::optional<QString> name)
{
    Conversation c;
    c.id = id;
    c.type = QStringLiteral("community");
    c.communityId = id;
    c.communityName = name;
    return c;
}

QList<qint64> idsOf(const QList<Conversation> &list)
{
    QList<qint64> ids;
    for (const Conversation &c : list)
        ids << c.id;
    return ids;
}

TEST(KarvoConversationHelpers, PreviewFollowsTheFirstMatchingRule)
{
    struct Case {
        const char *name;
        bool isCommunity;
        bool hasLast;
        MessageType type;
        std::optional<QString> content;
        bool recalled;
        QString expected;
    };
    // The rows fix which rule wins. Recall comes before the type: a recalled post with content
    // gives the recall notice, not the post prefix and its text. A picture shows its label instead
    // of its address. Text is trimmed before it is judged empty, so two spaces in a community give
    // the same line as no message.
    const Case cases[] = {
        {"no message, community", true, false, MessageType::text, {}, false, "社群群聊"},
        {"no message", false, false, MessageType::text, {}, false, "暂无消息"},
        {"recalled post", false, true, MessageType::post, "看这个", true, "消息已撤回"},
        {"image", false, true, MessageType::image, "https://x/a.png", false, "[图片]"},
        {"video", false, true, MessageType::video, {}, false, "[视频]"},
        {"blank text, community", true, true, MessageType::text, "  ", false, "社群群聊"},
        {"missing text", false, true, MessageType::text, {}, false, "暂无消息"},
        {"post with text", false, true, MessageType::post, "  好帖 ", false, "[帖子] 好帖"},
        {"post without text", false, true, MessageType::post, {}, false, "[帖子]"},
        {"text", false, true, MessageType::text, " 你好 ", false, "你好"},
        {"empty system message", false, true, MessageType::system, {}, false, ""},
    };
    for (const Case &c : cases) {
        Conversation conversation = c.isCommunity ? community(1, "群") : direct(1, "甲", "a");
        if (c.hasLast) {
            Message last;
            last.messageType = c.type;
            last.content = c.content;
            last.isRecalled = c.recalled;
            conversation.lastMessage = last;
        }
        EXPECT_EQ(karvoConversationPreview(conversation), c.expected) << c.name;
    }
}

TEST(KarvoConversationHelpers, TitleFallsBackFromDisplayNameToUserNameToUnknown)
{
    EXPECT_EQ(karvoConversationTitle(direct(1, " 小雨 ", "xiaoyu")), "小雨");
    EXPECT_EQ(karvoConversationTitle(direct(1, "   ", "xiaoyu")), "xiaoyu");
    EXPECT_EQ(karvoConversationTitle(direct(1, std::nullopt, " ")), "未知用户");
    EXPECT_EQ(karvoConversationTitle(Conversation{}), "未知用户");
    EXPECT_EQ(karvoConversationTitle(community(2, " 漫展同好 ")), "漫展同好");
    EXPECT_EQ(karvoConversationTitle(community(2, std::nullopt)), "社群群聊");
}

TEST(KarvoConversationHelpers, FilterMatchesNamesAndLastTextIgnoringCaseAndSpaces)
{
    // Id 2 has no display name and id 4 has no last message, so the queries also run over missing
    // values.
    const QList<Conversation> all{direct(1, "Alice", "alice_w", QStringLiteral("周六见")),
                                  direct(2, std::nullopt, "bob", QStringLiteral("图已经发你啦")),
                                  community(3, QStringLiteral("上海漫展群")), direct(4, "小雨", "xiaoyu")};
    struct Case {
        QString query;
        QList<qint64> expected;
    };
    // Blank queries return the whole list, and the ids are compared in order, so the filter must
    // keep the order of the list.
    const Case cases[] = {
        {"", {1, 2, 3, 4}}, {"   ", {1, 2, 3, 4}}, {"ALICE", {1}}, {" bob ", {2}},
        {"漫展", {3}},      {"发你", {2}},         {"小雨", {4}},  {"nobody", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(idsOf(filterKarvoConversations(all, c.query)), c.expected) << c.query.toStdString();
}

} // namespace
