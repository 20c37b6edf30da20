/*
 * Draws a picture from nothing but the request path and serves it, so no image files or cache are
 * needed. The path decides everything: its last segment may set the size, its hash gives the
 * colours, "avatars/" selects the layout and the ending selects the format. The route and
 * pictureFor() each test the ending, and both tests must agree for the content type to match the
 * bytes.
 */
#include "support/fake_backend/media_routes.h"

#include "support/fake_backend/fake_backend.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>

namespace FakeMedia {

namespace {

// Takes one byte of the path's hash, scales it to the colour circle and shifts it by the salt, so
// one path yields several hues. A byte of 128 with salt 2 gives 180 + 94 = 274. MD5 serves as a
// mix that stays the same between runs, which a seeded hash would not.
QColor hueFor(const QString &path, int salt)
{
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5);
    const int hue = (quint8(digest.at(salt % digest.size())) * 360 / 256 + salt * 47) % 360;
    return QColor::fromHsv(hue, 150, 230);
}

bool isAvatar(const QString &path)
{
    return path.contains(QLatin1String("avatars/"));
}

} // namespace

QSize sizeFor(const QString &path)
{
    // Anchored at the start of the last segment: "640x480-a.jpg" gives 640 x 480, while
    // "12345x10.jpg" has too many digits and gets the default. Zero is raised to 1 below, as an
    // image needs both sides.
    static const QRegularExpression given(QStringLiteral("^(\\d{1,4})x(\\d{1,4})"));
    const QRegularExpressionMatch match = given.match(path.section(u'/', -1));
    if (match.hasMatch())
        return {qMax(1, match.captured(1).toInt()), qMax(1, match.captured(2).toInt())};
    return isAvatar(path) ? QSize(256, 256) : QSize(1080, 810);
}

// A soft two-colour gradient with a few circles: enough to tell pictures apart.
QByteArray pictureFor(const QString &path)
{
    const QSize size = sizeFor(path);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, hueFor(path, 1));
    gradient.setColorAt(1, hueFor(path, 2).darker(isAvatar(path) ? 110 : 160));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    const int unit = qMin(size.width(), size.height());
    // An avatar gets one circle as a head, other pictures four. At 1080 x 810 these run from (216,
    // 648) with radius 135 to (864, 162) with radius 90, rising to the right as they shrink.
    for (int i = 0; i < (isAvatar(path) ? 1 : 4); ++i) {
        QColor colour = hueFor(path, 3 + i).lighter(130);
        colour.setAlpha(isAvatar(path) ? 255 : 150);
        painter.setBrush(colour);
        const int radius = unit / (isAvatar(path) ? 4 : 6 + i);
        const QPoint centre = isAvatar(path) ? QPoint(size.width() / 2, size.height() * 2 / 5)
                                             : QPoint(size.width() * (i + 1) / 5, size.height() * (4 - i) / 5);
        painter.drawEllipse(centre, radius, radius);
    }
    if (isAvatar(path)) {
        painter.setBrush(hueFor(path, 5).lighter(130));
        // The shoulders: at 256 x 256 the centre is (128, 243) with radii 102 and 76, so the
        // bottom edge cuts the ellipse off.
        painter.drawEllipse(QPoint(size.width() / 2, size.height() * 19 / 20), unit * 2 / 5, unit * 3 / 10);
    }
    // Painting has to be finished before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, path.endsWith(QLatin1String(".png")) ? "PNG" : "JPG", 88);
    return bytes;
}

} // namespace FakeMedia

void installMediaRoutes(FakeBackend &backend)
{
    backend.route("GET", QStringLiteral("/storage/*"), [](const RecordedRequest &request) {
        if (request.path.contains(QLatin1String("missing")))
            return FakeReply::empty(404);
        const QByteArray type = request.path.endsWith(QLatin1String(".png")) ? "image/png" : "image/jpeg";
        return FakeReply::text(FakeMedia::pictureFor(request.path), 200, type);
    });
}
