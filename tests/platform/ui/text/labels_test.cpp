#include "platform/ui/text/elided_label.h"
#include "platform/ui/text/plain_label.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

TEST(LabelTest, TextFromOtherUsersIsNeverMarkup)
{
    const QString typed = QStringLiteral("<b>加粗</b><img src='x'>");
    PlainLabel plain(typed);
    QLabel guessing(typed);
    // Shown as typed, the tags take room; interpreted, they vanish.
    EXPECT_GT(plain.sizeHint().width(), guessing.sizeHint().width());
}

TEST(LabelTest, ElidedLabelCutsOnlyWhatDoesNotFit)
{
    ElidedLabel label(QStringLiteral("一个非常非常长的社群名称需要被截断"));
    label.resize(label.sizeHint());
    EXPECT_EQ(label.displayedText(), label.text());
    label.resize(label.sizeHint().width() / 2, label.height());
    EXPECT_TRUE(label.displayedText().endsWith(QChar(0x2026)));
    EXPECT_LT(label.displayedText().size(), label.text().size());
}

} // namespace
