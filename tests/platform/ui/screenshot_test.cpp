#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/images/avatar_view.h"
#include "platform/ui/lists/shimmer.h"
#include "platform/ui/navigation/bottom_tab_bar.h"
#include "platform/ui/text/plain_label.h"
#include "support/screenshot.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

int darkPixelsIn(const QImage &image, const QRect &area)
{
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            dark += image.pixelColor(x, y).lightness() < 100;
    return dark;
}

TEST(ScreenshotTest, RendersAComposedFrameWithChineseTextToPng)
{
    QWidget frame;
    frame.setAutoFillBackground(true);
    QPalette white = frame.palette();
    white.setColor(QPalette::Window, Qt::white);
    frame.setPalette(white);
    auto *column = new QVBoxLayout(&frame);

    auto *title = new PlainLabel(QStringLiteral("卡沃 · 连接你的异次元世界"));
    QFont cjk(QStringLiteral("Noto Sans CJK SC"));
    cjk.setPixelSize(20);
    cjk.setWeight(QFont::Bold);
    title->setFont(cjk);
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);

    auto *header = new QHBoxLayout;
    auto *avatar = new AvatarView(22);
    avatar->setName(QStringLiteral("小明"));
    header->addWidget(avatar);
    header->addWidget(new PlainLabel(QStringLiteral("小明 @xiaoming")));
    header->addStretch();
    auto *ring = new ProgressRing;
    ring->setValue(0.7);
    header->addWidget(ring);
    column->addLayout(header);

    auto *shimmer = new Shimmer;
    auto *bars = new QVBoxLayout(shimmer);
    bars->addWidget(new ShimmerShape(ShimmerShape::Form::Bar, 0, 14));
    bars->addWidget(new ShimmerShape(ShimmerShape::Form::Bar, 260, 14));
    shimmer->setPhase(0.4);
    column->addWidget(shimmer);
    column->addStretch();

    auto *tabs = new BottomTabBar(
        {{QStringLiteral("assets/icons/选中首页.svg"), QStringLiteral("assets/icons/未选中首页.svg")},
         {QStringLiteral("assets/icons/选中搜索.svg"), QStringLiteral("assets/icons/未选中搜索.svg")},
         {QStringLiteral("assets/icons/选中消息.svg"), QStringLiteral("assets/icons/未选中消息.svg")},
         {QStringLiteral("assets/icons/选中个人.svg"), QStringLiteral("assets/icons/未选中个人.svg")}});
    tabs->setColors(QColor::fromRgba(0xFF1D9BF0), QColor(0x53, 0x64, 0x71, 153));
    tabs->setBadgeText(2, QStringLiteral("12"));
    column->addWidget(tabs);

    const QString path = testing_support::saveScreenshot(frame, QStringLiteral("composed_frame.png"), {360, 400});
    ASSERT_FALSE(path.isEmpty());
    const QImage saved(path);
    ASSERT_EQ(saved.size(), QSize(360, 400));
    EXPECT_GT(darkPixelsIn(saved, title->geometry()), 100); // the glyphs were drawn
    EXPECT_EQ(saved.pixelColor(avatar->geometry().center() + QPoint(0, -18)),
              avatar->palette().color(QPalette::Highlight));
}

} // namespace
