/*
 * Checks that a conversation counts as open only while it is the one last set, with ids compared
 * as text.
 */
#include "providers/chat_room_state.h"

#include <gtest/gtest.h>

namespace {

class ChatRoomStateTest : public ::testing::Test {
protected:
    // The conversation is static state, so it is cleared here or the next test would start with a
    // room open.
    void TearDown() override { ChatRoomState::setConversation(QVariant()); }
};

TEST_F(ChatRoomStateTest, OpenOnlyWhileThatConversationIsShown)
{
    EXPECT_FALSE(ChatRoomState::isOpen(7));
    ChatRoomState::setConversation(qint64(7));
    EXPECT_TRUE(ChatRoomState::isOpen(7));
    EXPECT_FALSE(ChatRoomState::isOpen(8));
    ChatRoomState::setConversation(QVariant());
    EXPECT_FALSE(ChatRoomState::isOpen(7));
}

TEST_F(ChatRoomStateTest, IdsGivenAsTextOrNumberCompareByDecimalText)
{
    ChatRoomState::setConversation(QStringLiteral("12"));
    EXPECT_TRUE(ChatRoomState::isOpen(12));
    // As text "012" differs from "12", though both read as the number 12.
    ChatRoomState::setConversation(QStringLiteral("012"));
    EXPECT_FALSE(ChatRoomState::isOpen(12));
}

TEST_F(ChatRoomStateTest, CommunityChatReplacesRememberedPrivateConversation)
{
    ChatRoomState::setConversation(qint64(7));   // private room
    ChatRoomState::setConversation(qint64(900)); // community room opened on top
    EXPECT_FALSE(ChatRoomState::isOpen(7));
    EXPECT_TRUE(ChatRoomState::isOpen(900));
}

} // namespace
