/*
 * Pins the contents of the emoji table: the size of each category, the entries built with a
 * joiner, and the entries that appear in two places or double as a tab.
 */
#include "widgets/chat/emoji_table.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t joiner = 0x200D;

TEST(EmojiTable, SixCategoriesWithTheirCountsAndWholeSequences)
{
    const QList<EmojiCategory> &table = EmojiTable::categories();
    ASSERT_EQ(table.size(), 6);
    // In table order, 250 entries together; an emoji standing in two categories counts in both.
    const int counts[] = {50, 42, 49, 34, 38, 37};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(table.at(i).entries.size(), counts[i]) << "category " << i + 1;

    // Collected in table order, so the comparison below also fails when joined entries change
    // places.
    QStringList joined;
    for (const EmojiCategory &category : table) {
        for (const QString &entry : category.entries) {
            EXPECT_FALSE(entry.isEmpty());
            if (entry.contains(QChar(joiner)))
                joined.append(entry);
        }
    }
    const QStringList expected{
        u"😵\u200d💫"_s,       u"❤\ufe0f\u200d🔥"_s, u"❤\ufe0f\u200d🩹"_s, u"🧑\u200d⚕\ufe0f"_s,
        u"🧑\u200d🏫"_s, u"🧑\u200d💻"_s, u"🧑\u200d🎤"_s,      u"🧑\u200d🍳"_s,
        u"🧑\u200d🌾"_s, u"🧑\u200d🔧"_s, u"🐻\u200d❄\ufe0f"_s};
    EXPECT_EQ(joined, expected);
    EXPECT_TRUE(table.at(2).entries.contains(u"🧑\u200d💻"_s));
    // Two surrogate pairs and the joiner: 2 + 1 + 2 = 5.
    EXPECT_EQ(QString(u"🧑\u200d💻"_s).size(), 5) << "one entry of five UTF-16 units";
    // A keycap is a sequence without a joiner, so the list above does not cover it.
    EXPECT_TRUE(table.at(5).entries.contains(u"1\ufe0f\u20e3"_s));
}

TEST(EmojiTable, AnEntryMayStandTwiceAndATabMayBeAnEntry)
{
    const QList<EmojiCategory> &table = EmojiTable::categories();
    EXPECT_EQ(table.at(3).tab, u"🐻\u200d❄\ufe0f"_s);
    EXPECT_TRUE(table.at(3).entries.contains(table.at(3).tab));
    EXPECT_TRUE(table.at(1).entries.contains(u"💯"_s));
    EXPECT_TRUE(table.at(5).entries.contains(u"💯"_s));
}

} // namespace
