#include "widgets/post/post_more_button.h"

#include "platform/ui/images/svg_icon_view.h"

#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// One "⋯" for a card's heading and the detail page's: the box, the name tests
// and themes find it by, the pointer's name and where the dots sit in the box.
TEST(PostMoreButton, TakesItsBoxAndPlacesTheDotsAcrossItAtTheTopOrCentred)
{
    QWidget parent;
    const struct {
        const char *name;
        QPushButton *button;
        QString objectName;
        QSize size;
        QPoint iconAt;
    } cases[] = {
        {"a card's", compactMoreButton(&parent), QStringLiteral("postMoreButton"), QSize(24, 22), QPoint(3, 0)},
        {"the detail page's",
         postMoreButton(&parent, QSize(32, 32), Qt::AlignCenter, QStringLiteral("detailMoreButton")),
         QStringLiteral("detailMoreButton"), QSize(32, 32), QPoint(7, 7)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.button->objectName(), c.objectName) << c.name;
        EXPECT_EQ(c.button->size(), c.size) << c.name;
        EXPECT_EQ(c.button->toolTip(), QStringLiteral("更多")) << c.name;
        auto *icon = c.button->findChild<SvgIconView *>();
        ASSERT_NE(icon, nullptr) << c.name;
        EXPECT_EQ(icon->geometry(), QRect(c.iconAt, QSize(18, 18))) << c.name;
        EXPECT_TRUE(icon->testAttribute(Qt::WA_TransparentForMouseEvents)) << c.name << ": the whole box takes taps";
    }
}

} // namespace
