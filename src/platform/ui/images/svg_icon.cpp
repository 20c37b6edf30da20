#include "platform/ui/images/svg_icon.h"

#include "platform/log/log.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>

namespace {

// Without the toolkit's SVG image plugin every icon is blank; the log says so once, with what to install.
// Asked only after a failed read: a broken icon file fails the same way while the plugin is there.
void reportMissingPlugin()
{
    static bool reported = false;
    if (reported || QImageReader::supportedImageFormats().contains("svg"))
        return;
    reported = true;
    logLine(QStringLiteral("SvgIcon"), QStringLiteral("the SVG image plugin (imageformats/libqsvg.so) is missing, so "
                                                      "every icon is blank: install the package libqt6svg6"));
}

} // namespace

QString SvgIcon::resourcePath(const QString &asset)
{
    if (asset.startsWith(u':') || QFile::exists(asset))
        return asset;
    return QStringLiteral(":/") + asset;
}

QPixmap SvgIcon::pixmap(const QString &asset, QSize size, const QColor &tint, qreal devicePixelRatio)
{
    const QString key = QStringLiteral("svg|%1|%2x%3|%4|%5")
                            .arg(asset)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(tint.isValid() ? tint.name(QColor::HexArgb) : QStringLiteral("-"))
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    QFile file(resourcePath(asset));
    QImage image = draw(&file, size * devicePixelRatio, tint);
    if (image.isNull())
        return {};
    image.setDevicePixelRatio(devicePixelRatio);
    QPixmap result = QPixmap::fromImage(image);
    QPixmapCache::insert(key, result);
    return result;
}

QImage SvgIcon::draw(QIODevice *svg, QSize pixels, const QColor &tint)
{
    // Read through the toolkit's SVG image plugin: the SVG library is loaded with the first icon drawn,
    // not with the program.
    QImageReader reader(svg, "svg");
    reader.setScaledSize(pixels);
    QImage image = reader.read();
    if (reader.error() == QImageReader::UnsupportedFormatError)
        reportMissingPlugin();
    if (!image.isNull() && tint.isValid()) {
        // Keeps the shape's coverage and replaces its colour.
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    return image;
}
