/*
 * Checks icons made from SVG assets by their pixels: the same as QSvgRenderer paints, coloured by
 * the tint, and null for an asset that does not exist. The reference drawing repeats the steps of
 * size, scale and tint with the library alone, so the comparison can be exact. The last test runs
 * a separate program and reads its output and log instead of pixels.
 */
#include "platform/ui/images/svg_icon.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The icon as the SVG library itself draws it into a picture of that many device pixels.
QImage drawnBySvgLibrary(const QString &asset, QSize size, const QColor &tint, qreal devicePixelRatio)
{
    QSvgRenderer renderer(SvgIcon::resourcePath(asset));
    // The size is rounded to whole device pixels: 13 x 31 at 1.25 is 16.25 x 38.75, so 16 x 39.
    // The image itself keeps a ratio of 1, so the painter works directly in device pixels.
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    if (tint.isValid()) {
        // SourceIn replaces the colour and multiplies the alpha already drawn by the tint's, so
        // the shape and its soft edges remain.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    return image;
}

TEST(SvgIconTest, DrawsTheAssetAtItsSizeAndPixelRatioAsTheSvgLibraryDoes)
{
    struct Case {
        const char *asset;
        QSize size;
        qreal devicePixelRatio;
        QColor tint;
    };
    // Between them the cases cover whole and fractional ratios, sizes that are not square, a
    // translucent tint, and an invalid colour, which leaves the asset's own colours.
    const Case cases[] = {
        {"选中首页", {26, 26}, 1.0, QColor::fromRgba(0xFF1D9BF0)},
        {"未选中消息", {24, 24}, 2.0, QColor()},
        {"选中个人", {40, 20}, 1.5, QColor(0x53, 0x64, 0x71, 153)},
        {"未选中搜索", {13, 31}, 1.25, Qt::red},
    };
    for (const Case &c : cases) {
        const QString asset = QStringLiteral("assets/icons/") + QString::fromUtf8(c.asset) + QStringLiteral(".svg");
        SCOPED_TRACE(asset.toStdString());
        const QPixmap icon = SvgIcon::pixmap(asset, c.size, c.tint, c.devicePixelRatio);
        EXPECT_EQ(icon.devicePixelRatio(), c.devicePixelRatio);
        // Both pictures need the same pixel format, or rounding in premultiplied colours could
        // count as a difference.
        const QImage drawn = icon.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage expected = drawnBySvgLibrary(asset, c.size, c.tint, c.devicePixelRatio);
        // Must stop the test on a mismatch, as the loop below reads both pictures at the same
        // coordinates.
        ASSERT_EQ(drawn.size(), expected.size());
        int differing = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                differing += drawn.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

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
                // Edge pixels are partly transparent and their colour may be rounded, so only
                // opaque ones are compared with the tint.
                if (pixel.alpha() == 255) {
                    ++painted;
                    EXPECT_EQ(pixel.rgb(), accent.rgb());
                }
            }
        // A blank icon would pass the loop without a single comparison; this count makes it fail.
        EXPECT_GT(painted, 20) << asset.toStdString();
    }
}

TEST(SvgIconTest, TranslucentTintAndMissingAsset)
{
    const QImage faded =
        SvgIcon::pixmap(QStringLiteral("assets/icons/选中首页.svg"), {26, 26}, QColor(0x53, 0x64, 0x71, 153)).toImage();
    // The point must lie well inside the drawn shape, where the alpha is the tint's own 153. A
    // changed asset may need another point.
    EXPECT_NEAR(faded.pixelColor(5, 20).alpha(), 153, 2);
    EXPECT_TRUE(SvgIcon::pixmap(QStringLiteral("assets/icons/nothing.svg"), {26, 26}, Qt::red).isNull());
}

// Without the toolkit's SVG image plugin every icon is blank: the log says so once, naming the package
// to install. The plugin is taken away in a process of its own, since a loaded plugin stays for the
// rest of a process.
TEST(SvgIconTest, AMissingSvgPluginIsReportedOnceWithItsPackage)
{
    QTemporaryDir noPlugins;
    QProcess run;
    // The helper program has to be built into the same directory as this test, and gets the empty
    // folder as its argument.
    run.start(QCoreApplication::applicationDirPath() + QStringLiteral("/karvo_svg_icon_without_plugin_run"),
              {noPlugins.path()});
    ASSERT_TRUE(run.waitForFinished(30000));
    const QString output = QString::fromUtf8(run.readAllStandardOutput());
    const QStringList log = QString::fromUtf8(run.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(output, QStringLiteral("blank: 3\n")) << "the plugin really is missing in that process";
    // Other log lines are allowed, but exactly one may carry this tag, although three icons came
    // out blank.
    EXPECT_EQ(log.filter(QStringLiteral("[SvgIcon]")),
              QStringList{QStringLiteral("[SvgIcon] the SVG image plugin (imageformats/libqsvg.so) is missing, so "
                                         "every icon is blank: install the package libqt6svg6")})
        << log.join(u'\n').toStdString();
}

} // namespace
