#include "platform/ui/images/svg_icon.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(SvgIconTest, EveryTabAssetRendersInItsTint)
{
    const QColor accent = QColor::fromRgba(0xFF1D9BF0);
    for (const char *name :
         {"选中首页", "未选中首页", "选中搜索", "未选中搜索", "选中消息", "未选中消息", "选中个人", "未选中个人"}) {
        const QString asset = QStringLiteral("assets/icons/") + QString::fromUtf8(name) + QStringLiteral(".svg");
        const QImage image = SvgIcon::pixmap(asset, {26, 26}, accent).toImage();
        ASSERT_FALSE(image.isNull()) << asset.toStdString();
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() == 255) {
                    ++painted;
                    EXPECT_EQ(pixel.rgb(), accent.rgb());
                }
            }
        EXPECT_GT(painted, 20) << asset.toStdString();
    }
}

TEST(SvgIconTest, TranslucentTintAndMissingAsset)
{
    const QImage faded =
        SvgIcon::pixmap(QStringLiteral("assets/icons/选中首页.svg"), {26, 26}, QColor(0x53, 0x64, 0x71, 153)).toImage();
    EXPECT_NEAR(faded.pixelColor(5, 20).alpha(), 153, 2);
    EXPECT_TRUE(SvgIcon::pixmap(QStringLiteral("assets/icons/nothing.svg"), {26, 26}, Qt::red).isNull());
}

} // namespace
