#include "widgets/post/rich_text_content.h"

#include "platform/ui/text/plain_label.h"

#include <QImage>

#include <gtest/gtest.h>

// Reaches the split of a text into plain, mention and topic runs.
class RichTextContentTestAccess {
public:
    static QList<RichTextContent::Run> parseText(const QString &text) { return RichTextContent::_parseText(text); }
};

namespace {

using Kind = RichTextContent::Run::Kind;
using Runs = QList<RichTextContent::Run>;

RichTextContent::Run plain(const QString &text)
{
    return {Kind::Plain, text};
}
RichTextContent::Run topic(const QString &text)
{
    return {Kind::Topic, text};
}
RichTextContent::Run mention(const QString &text)
{
    return {Kind::Mention, text};
}

TEST(RichTextContentTest, SplitsTextIntoPlainTopicAndMentionRuns)
{
    struct Case {
        QString text;
        Runs runs;
    };
    const QString emoji = QStringLiteral("\U0001F600");
    const Case cases[] = {
        {QString(), {}},
        {QStringLiteral("纯文本"), {plain(QStringLiteral("纯文本"))}},
        {QStringLiteral("你好#漫展 好 @小明!"),
         {plain(QStringLiteral("你好")), topic(QStringLiteral("#漫展")), plain(QStringLiteral(" 好 ")),
          mention(QStringLiteral("@小明")), plain(QStringLiteral("!"))}},
        {QStringLiteral("# @ #！"), {plain(QStringLiteral("# @ #！"))}},
        {QStringLiteral("##word"), {plain(QStringLiteral("#")), topic(QStringLiteral("#word"))}},
        {QStringLiteral("#a#b"), {topic(QStringLiteral("#a")), topic(QStringLiteral("#b"))}},
        {QStringLiteral("#A+B"), {topic(QStringLiteral("#A")), plain(QStringLiteral("+B"))}},
        {QStringLiteral("abc@def"), {plain(QStringLiteral("abc")), mention(QStringLiteral("@def"))}},
        // Markup is text like any other; only the name characters continue a run.
        {QStringLiteral("<b>#x</b><a href=\"y\">"),
         {plain(QStringLiteral("<b>")), topic(QStringLiteral("#x")), plain(QStringLiteral("</b><a href=\"y\">"))}},
        // A surrogate pair ends a name and is never split.
        {QStringLiteral("#猫") + emoji + QStringLiteral("@狗"),
         {topic(QStringLiteral("#猫")), plain(emoji), mention(QStringLiteral("@狗"))}},
        {emoji + QStringLiteral("#") + emoji, {plain(emoji + QStringLiteral("#") + emoji)}},
        // Full-width letters and other scripts are not name characters.
        {QStringLiteral("#ａｂ #καλό"), {plain(QStringLiteral("#ａｂ #καλό"))}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(RichTextContentTestAccess::parseText(c.text), c.runs);
    }
    EXPECT_EQ(topic(QStringLiteral("#漫展")).name(), QStringLiteral("漫展"));
}

TEST(RichTextContentTest, DefaultHighlightIsTheAccentBlue)
{
    const RichTextContent::Style style = RichTextContent::defaultHighlightStyle();
    EXPECT_EQ(style.color, QColor::fromRgba(0xFF1D9BF0));
    EXPECT_EQ(style.font.pixelSize(), 15);
    EXPECT_DOUBLE_EQ(style.lineHeight, 1.45);
}

// Whether any pixel of the widget as drawn has exactly `colour`.
bool drawsIn(RichTextContent &text, QColor colour)
{
    const QImage image = text.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour.rgb())
                return true;
    return false;
}

// A style naming no colour draws in the widget's text colour, and draws again
// in the new one when it changes (a change of the look).
TEST(RichTextContentTest, TextWithoutAColourFollowsTheWidgetsTextColour)
{
    QFont font;
    font.setPixelSize(40);
    font.setBold(true);
    const RichTextContent::Style plain{font, {}, 1.0};
    RichTextContent text(QStringLiteral("卡沃 #漫展"), plain, plain, std::nullopt, false, {});
    text.resize(400, 80);
    setTextColor(&text, Qt::red);
    EXPECT_TRUE(drawsIn(text, Qt::red));

    setTextColor(&text, Qt::blue);
    EXPECT_TRUE(drawsIn(text, Qt::blue));
    EXPECT_FALSE(drawsIn(text, Qt::red));
}

} // namespace
