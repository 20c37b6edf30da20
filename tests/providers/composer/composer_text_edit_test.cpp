/*
 * Checks the pure text edits of the composer, each of which takes a text, a caret and an insertion
 * and gives back the new text with the caret behind what went in; carets count UTF-16 units.
 */
#include "providers/composer/composer_text_edit.h"

#include <gtest/gtest.h>

namespace {

TEST(ComposerTextEdit, InsertionsGoInAtTheCaretOrAtTheEnd)
{
    struct Case {
        const char *name;
        QString text;
        int caret;
        QString inserted;
        ComposerTextEdit expected;
    };
    // "#漫展 " is 4 units, so a caret at 5 ends at 9, and the text's own space stays behind the
    // inserted one.
    const Case cases[] = {
        {"topic after hello", "hello world", 5, "#漫展 ", {"hello#漫展  world", 9}},
        {"mention after hello", "hello world", 5, "@alice ", {"hello@alice  world", 12}},
        {"no caret appends", "草稿", -1, "😀", {"草稿😀", 4}},
        {"a pair counts two", "ab", 1, "🧑\u200d💻", {"a🧑\u200d💻b", 6}},
        {"caret past the end appends", "ab", 9, "x", {"abx", 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComposerTextEdit::insertAtCaret(c.text, c.caret, c.inserted), c.expected);
    }
}

TEST(ComposerTextEdit, ADismissedTopicSheetWritesTheTrimmedSearchWithoutASpace)
{
    // The search is trimmed to "漫展", and "#漫展" adds 3 units: 5 + 3 = 8.
    EXPECT_EQ(ComposerTextEdit::insertCancelledTopic("hello world", 5, " 漫展 "),
              (ComposerTextEdit{"hello#漫展 world", 8}));
    EXPECT_EQ(ComposerTextEdit::insertCancelledTopic("hello", -1, "cos"), (ComposerTextEdit{"hello#cos", 9}));
    EXPECT_EQ(ComposerTextEdit::insertCancelledTopic("hello", 2, "   "), (ComposerTextEdit{"hello", 2}));
}

} // namespace
