/*
 * Shows up to four pictures of a post as tiles and opens a viewer when one is clicked. The tiles
 * are built once, in the constructor, and their number decides the block's shape, the placing and
 * the tap behaviour. Sizes run from heightForWidth through the parent's layout to resizeEvent and
 * placeTiles. A left-button release runs through tapTile to openTile, which gathers the
 * surrounding posts only then. Colours are set apart from the building, in applyColours, so that a
 * change of the look can renew them on the existing tiles.
 */
#include "widgets/post/adaptive_post_image_gallery.h"

#include "config/theme_palette.h"
#include "platform/ui/images/image_placeholders.h"
#include "platform/ui/images/network_image_view.h"
#include "platform/ui/theme/theme_follower.h"
#include "widgets/media/enhanced_media_viewer.h"
#include "widgets/media/gallery_image_viewer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr std::chrono::milliseconds tileFade{300};
constexpr int singleRadius = 16;
constexpr int gridRadius = 8;

// A grid tile that can carry a dark layer with a count above its picture.
class GalleryTile : public NetworkImageView {
public:
    explicit GalleryTile(QString overlay) : _overlay(std::move(overlay)) {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        NetworkImageView::paintEvent(event);
        if (_overlay.isEmpty())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // fillRect covers the full rectangle, so the clip holds the dark layer to the tile's own
        // shape.
        painter.setClipPath(shape());
        painter.fillRect(rect(), QColor(0, 0, 0, qRound(255 * 0.54)));
        QFont font = painter.font();
        font.setPixelSize(24);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, _overlay);
    }

private:
    QString _overlay;
};

} // namespace

AdaptivePostImageGallery::AdaptivePostImageGallery(QStringList imageUrls, std::optional<Post> post,
                                                   std::function<void()> onTap, PostListSource feedPosts,
                                                   QWidget *parent)
    : QWidget(parent), _imageUrls(std::move(imageUrls)), _post(std::move(post)), _onTap(std::move(onTap)),
      _feedPosts(std::move(feedPosts))
{
    const int count = int(_imageUrls.size());
    if (count == 1) {
        _tiles.append(_buildSingleImage());
    } else if (count > 1) {
        for (int index = 0; index < qMin(count, 4); ++index) {
            // Four pictures fill the grid without a count. With nine, the fourth tile still shows
            // its own picture and carries "+5" for the other five.
            const bool carriesRest = index == 3 && count > 4;
            if (carriesRest)
                _overlay = QStringLiteral("+") + QString::number(count - 4);
            _tiles.append(_buildGridImage(index, carriesRest ? _overlay : QString()));
        }
    }
    // With pictures the height follows the width. Without any, the gallery is fixed at 0 x 0 and
    // takes up no space of its own.
    QSizePolicy policy(QSizePolicy::Expanding, count == 0 ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    policy.setHeightForWidth(count > 0);
    setSizePolicy(policy);
    if (count == 0)
        setFixedSize(0, 0);
    if (count > 0)
        setCursor(Qt::PointingHandCursor);
    followTheme(this, [this] { applyColours(); });
}

double AdaptivePostImageGallery::aspectRatio() const
{
    switch (_imageUrls.size()) {
    case 0:
        return 0.0;
    case 1:
        return 1.6;
    case 2:
        return 2.0;
    default:
        return 16.0 / 11.0;
    }
}

int AdaptivePostImageGallery::heightForWidth(int width) const
{
    // The empty case has to be caught first, because aspectRatio returns 0 for it and would be the
    // divisor. At a width of 480, one picture gives 300, two give 240 and three or more give 330.
    return _tiles.isEmpty() ? 0 : qRound(width / aspectRatio());
}

QSize AdaptivePostImageGallery::sizeHint() const
{
    return _tiles.isEmpty() ? QSize(0, 0) : QSize(480, heightForWidth(480));
}

NetworkImageView *AdaptivePostImageGallery::_buildSingleImage()
{
    auto *tile = new GalleryTile(QString());
    // The tile is constructed without a parent. This makes the gallery its owner.
    tile->setParent(this);
    tile->setCornerRadius(singleRadius);
    tile->setFit(NetworkImageView::Fit::Cover);
    tile->setFadeIn(tileFade);
    // The mouse passes through to the gallery, whose mouseReleaseEvent finds the tile by its
    // geometry.
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    tile->setObjectName(QStringLiteral("galleryTile0"));
    tile->setDecodeToViewSize(true);
    // The URL is set last, so fit, fade and decoding size are in place before loading can begin.
    tile->setUrl(QUrl(MediaViewer::resolveUrl(_imageUrls.first())));
    return tile;
}

NetworkImageView *AdaptivePostImageGallery::_buildGridImage(int index, const QString &overlayText)
{
    auto *tile = new GalleryTile(overlayText);
    tile->setParent(this);
    tile->setCornerRadius(gridRadius);
    tile->setFit(NetworkImageView::Fit::Cover);
    tile->setFadeIn(tileFade);
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    tile->setObjectName(QStringLiteral("galleryTile%1").arg(index));
    tile->setDecodeToViewSize(true);
    // The full reference list is indexed here, so the tile's index is also the picture's index
    // that openTile passes on.
    tile->setUrl(QUrl(MediaViewer::resolveUrl(_imageUrls.at(index))));
    return tile;
}

// The waiting and failure views take the surface colour of the current look.
void AdaptivePostImageGallery::applyColours()
{
    const QColor surface = AppColors::surface();
    const QColor mark = AppColors::textTertiary();
    // A lone picture waits with a spinner and fails with a 40-pixel mark. Grid tiles are smaller
    // and get a plain fill and a 24-pixel mark.
    const bool single = _tiles.size() == 1;
    for (NetworkImageView *tile : std::as_const(_tiles)) {
        tile->setPlaceholder(single ? ImagePlaceholders::spinner(AppColors::accent(), 2, surface)
                                    : ImagePlaceholders::filled(surface));
        tile->setErrorView(ImagePlaceholders::broken(single ? 40 : 24, mark, surface));
        QPalette palette = tile->palette();
        palette.setColor(QPalette::Base, surface);
        tile->setPalette(palette);
    }
}

void AdaptivePostImageGallery::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTiles();
}

void AdaptivePostImageGallery::placeTiles()
{
    const int w = width();
    const int h = height();
    // Halves are cut to whole pixels and the right and lower tiles take the remainder, so the
    // block is filled exactly. A width of 401 gives 198 + 4 + 199.
    const int half = (w - gap) / 2;
    const int upper = (h - gap) / 2;
    const QRect left(0, 0, half, h);
    const QRect rightTop(half + gap, 0, w - half - gap, upper);
    const QRect rightBottom(half + gap, upper + gap, w - half - gap, h - upper - gap);
    switch (_tiles.size()) {
    case 0:
        return;
    case 1:
        _tiles[0]->setGeometry(rect());
        return;
    case 2:
        _tiles[0]->setGeometry(left);
        _tiles[1]->setGeometry(half + gap, 0, w - half - gap, h);
        return;
    case 3:
        _tiles[0]->setGeometry(left);
        _tiles[1]->setGeometry(rightTop);
        _tiles[2]->setGeometry(rightBottom);
        return;
    default:
        _tiles[0]->setGeometry(0, 0, half, upper);
        _tiles[1]->setGeometry(rightTop);
        _tiles[2]->setGeometry(0, upper + gap, half, h - upper - gap);
        _tiles[3]->setGeometry(rightBottom);
        return;
    }
}

void AdaptivePostImageGallery::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A release in the gap between tiles matches none of them and opens nothing.
    for (int index = 0; index < _tiles.size(); ++index)
        if (_tiles.at(index)->geometry().contains(event->position().toPoint())) {
            tapTile(index);
            return;
        }
}

void AdaptivePostImageGallery::tapTile(int index)
{
    // This method is public, so an index without a tile is ignored, which covers an empty gallery
    // too.
    if (index < 0 || index >= _tiles.size())
        return;
    // With two or more tiles the caller's action is not run, and the tap opens a viewer.
    if (_tiles.size() == 1 && _onTap) {
        _onTap();
        return;
    }
    openTile(index);
}

void AdaptivePostImageGallery::openTile(int index)
{
    if (!_post) {
        MediaViewer::ImageViewerScreen::show(this, _imageUrls, index);
        return;
    }
    const QList<PostMediaItem> items = _buildMediaItems();
    // The position is looked up in the built list, not taken from the feed, because posts without
    // media were dropped and the indexes have shifted.
    int postIndex = 0;
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).post.id == _post->id) {
            postIndex = i;
            break;
        }
    // The list holds at least the gallery's own post, so the upper bound does not fall below 0.
    EnhancedImageViewerScreen::show(this, items, qBound(0, postIndex, int(items.size()) - 1), index);
}

// Needs _post to be set, as it is dereferenced unchecked; openTile returns earlier without one.
QList<PostMediaItem> AdaptivePostImageGallery::_buildMediaItems() const
{
    const PostMediaItem own{*_post, _imageUrls};
    // The source is asked anew on each tap. Without a source, or when the feed does not contain
    // this post, the list is just the gallery's own post.
    const QList<Post> around = _feedPosts ? _feedPosts() : QList<Post>();
    const auto found =
        std::find_if(around.cbegin(), around.cend(), [this](const Post &post) { return post.id == _post->id; });
    if (found == around.cend())
        return {own};
    const qsizetype k = found - around.cbegin();
    QList<PostMediaItem> items;
    for (qsizetype i = 0; i < around.size(); ++i) {
        if (i == k) {
            // The gallery's own copy replaces the feed's, so the tapped index fits the pictures
            // shown here even if the feed's copy differs. It is also kept without the media test
            // below.
            items.append(own);
            continue;
        }
        const Post &post = around.at(i);
        // A feed of a text post, this post and a video post gives two items, with this post at 0.
        // The video post may have an empty picture list.
        if (post.hasImage() || post.hasVideo())
            items.append({post, MediaViewer::mediaUrlsOf(post)});
    }
    return items;
}
