/*
 * Shows one post full size: its pictures fill the page, with the author's name, caption and age
 * laid over the bottom left and a column of avatar and counters over the bottom right. The
 * constructor builds the pictures first and the overlays after them, then setPost() fills in the
 * counters. No layout holds these parts together; resizeEvent() and placeOverlays() position them
 * by hand. Taps go out through the callbacks in _actions.
 */
#include "widgets/media/enhanced_media_post_page.h"

#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/images/avatar_view.h"
#include "platform/ui/images/image_placeholders.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/images/zoomable_image_view.h"
#include "platform/ui/lists/page_view.h"
#include "platform/ui/text/plain_label.h"
#include "utils/app_date_utils.h"
#include "widgets/media/media_viewer.h"
#include "widgets/post/karvo_animated_like_icon.h"
#include "widgets/post/post_content_text.h"
#include "widgets/post/vertical_stat_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const QColor postPageLikedPink = QColor::fromRgba(0xFFF91880);
// White at 54% opacity: 255 * 0.54 = 137.7, rounded to 138.
const QColor faintWhite(255, 255, 255, qRound(255 * 0.54));
const QColor spinnerWhite(255, 255, 255, qRound(255 * 0.7));
constexpr int postPageAvatarRadius = 20;
constexpr double ringWidth = 1.5;

// Takes a widget's left clicks (and the press before them) for an action.
class ClickFilter : public QObject {
public:
    // The filter is a child of its target, so it is deleted with it and the callers need not keep
    // the pointer.
    ClickFilter(QWidget *target, std::function<void()> action) : QObject(target), _action(std::move(action))
    {
        target->installEventFilter(this);
        target->setCursor(Qt::PointingHandCursor);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Taking the press keeps it from passing on to the parent widgets, which could otherwise
        // act on the same click.
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton)
            return true;
        if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            // A release outside the target is swallowed as well, but runs nothing.
            if (static_cast<QWidget *>(watched)->rect().contains(mouse->position().toPoint()) && _action)
                _action();
            return true;
        }
        return false;
    }

private:
    std::function<void()> _action;
};

// The counter column's avatar: a white ring around a faint disc.
class RingedAvatar : public QWidget {
public:
    // The content needs its final size before it comes here, since it is centred just once: 40
    // pixels in a side of 44 gives an offset of 2.
    explicit RingedAvatar(QWidget *content)
    {
        const int side = 2 * postPageAvatarRadius + 4;
        setFixedSize(side, side);
        content->setParent(this);
        content->move((side - content->width()) / 2, (side - content->height()) / 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, ringWidth));
        painter.setBrush(QColor(255, 255, 255, qRound(255 * 0.24)));
        // The pen is centred on the ellipse's line, so an inset of 2 - 0.75 = 1.25 makes the ring
        // reach from 0.5 to 2 pixels from the edge and end where the 40 pixel content begins.
        const double inset = 2.0 - ringWidth / 2.0;
        painter.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }
};

// Falls back from the display name to the username and then to "未知用户"; an empty name counts as
// missing.
QString displayNameOf(const std::optional<User> &author)
{
    if (author && author->displayName && !author->displayName->isEmpty())
        return *author->displayName;
    if (author && !author->username.isEmpty())
        return author->username;
    return QStringLiteral("未知用户");
}

} // namespace

EnhancedMediaPostPage::EnhancedMediaPostPage(const Post &post, const QStringList &pictureUrls, int startPicture,
                                             Actions actions, QWidget *parent)
    : QWidget(parent), _post(post), _urls(pictureUrls), _actions(std::move(actions))
{
    // Either the placeholder or the page view is made, not both; resizeEvent() tests which one is
    // there.
    if (_urls.isEmpty()) {
        _noPictures = ImagePlaceholders::broken(48, faintWhite);
        _noPictures->setParent(this);
    } else {
        _pictures = new PageView(Qt::Horizontal, this);
        _pictures->setPages(
            int(_urls.size()), [this](int index) { return buildPicture(index); }, startPicture);
        connect(_pictures, &PageView::pageChanged, this, [this](int index) {
            if (_actions.mediaPageChanged)
                _actions.mediaPageChanged(index);
        });
    }
    _info = buildInfo();
    _stats = buildStats();
    // Has to come last, because it writes to the like icon and counters that buildStats() creates.
    setPost(post);
}

QWidget *EnhancedMediaPostPage::buildPicture(int index) const
{
    auto *picture = new ZoomableImageView;
    // The name tells the pictures of different posts apart: post 7, index 2 gives
    // "enhanced_media_7_2".
    picture->setObjectName(QStringLiteral("enhanced_media_%1_%2").arg(_post.id).arg(index));
    picture->setLimits({0.5, 4.0, true});
    picture->setDoubleClickZooms(true);
    picture->setPlaceholder(ImagePlaceholders::spinner(spinnerWhite, 3));
    picture->setErrorView(ImagePlaceholders::broken(48, faintWhite, {}, QStringLiteral("图片加载失败"), 14));
    picture->setUrl(QUrl(_urls.at(index)));
    return picture;
}

ZoomableImageView *EnhancedMediaPostPage::pictureAt(int index) const
{
    // Null for a post without pictures; the cast also passes on a null page as null.
    return _pictures ? qobject_cast<ZoomableImageView *>(_pictures->pageWidget(index)) : nullptr;
}

// Builds the texts from the post given at construction. Caption and age are left out when the post
// has none, and setPost() does not build them again.
QWidget *EnhancedMediaPostPage::buildInfo()
{
    auto *info = new QWidget(this);
    auto *column = new QVBoxLayout(info);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _name = new PlainLabel(displayNameOf(_post.author));
    setFontStyle(_name, 14, QFont::Bold);
    setTextColor(_name, Qt::white);
    // Without an author the name stays plain text. With one, openAuthor is called unchecked, so
    // the owner has to supply it.
    if (_post.author)
        new ClickFilter(_name, [this] { _actions.openAuthor(); });
    column->addWidget(_name, 0, Qt::AlignLeft);
    column->addSpacing(4);
    if (_post.content && !_post.content->isEmpty()) {
        auto *caption = new PostContentText(*_post.content, _actions.openTopic, _actions.openMention);
        // Opening or closing the caption changes its height, and with no layout around the overlay
        // it has to be placed again to stay at the bottom.
        connect(caption, &PostContentText::expandedChanged, this, &EnhancedMediaPostPage::placeOverlays);
        column->addWidget(caption);
    }
    if (_post.createdAt) {
        column->addSpacing(4);
        auto *age = new PlainLabel(AppDateUtils::formatTimeAgo(_post.createdAt));
        setFontStyle(age, 12);
        setTextColor(age, faintWhite);
        column->addWidget(age);
    }
    return info;
}

// Makes the ringed avatar for the counter column. A missing picture address and a picture that
// fails to load both end in the same person icon; the initials are switched off.
QWidget *EnhancedMediaPostPage::buildAvatar()
{
    const std::optional<QString> reference = _post.author ? _post.author->avatarUrl : std::nullopt;
    QWidget *content = nullptr;
    if (reference && !reference->isEmpty()) {
        auto *picture = new AvatarView(postPageAvatarRadius);
        // A transparent disc lets the faint one painted by RingedAvatar show through.
        picture->setDiscColor(Qt::transparent);
        picture->setInitialsShown(AvatarView::InitialsShown::Never);
        picture->setErrorView(new SvgIconView(QStringLiteral("assets/icons/person.svg"), QSize(20, 20), faintWhite));
        picture->setUrl(QUrl(MediaViewer::resolveUrl(reference)));
        content = picture;
    } else {
        content = new QWidget;
        content->setFixedSize(2 * postPageAvatarRadius, 2 * postPageAvatarRadius);
        auto *icon = new SvgIconView(QStringLiteral("assets/icons/person.svg"), QSize(20, 20), faintWhite, content);
        // Half the icon's 20 pixels off the radius puts it at 10, 10, the middle of the 40 pixel
        // square.
        icon->move(postPageAvatarRadius - 10, postPageAvatarRadius - 10);
    }
    auto *avatar = new RingedAvatar(content);
    if (_post.author)
        new ClickFilter(avatar, [this] { _actions.openAuthor(); });
    return avatar;
}

QWidget *EnhancedMediaPostPage::buildStats()
{
    auto *stats = new QWidget(this);
    auto *column = new QVBoxLayout(stats);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _avatar = buildAvatar();
    column->addWidget(_avatar, 0, Qt::AlignHCenter);
    column->addSpacing(18);
    // An unknown like state counts as not liked. The icon is kept in a member as well, because
    // setPost() changes it apart from the count.
    _likeIcon = new KarvoAnimatedLikeIcon(_post.isLiked.value_or(false), 28, postPageLikedPink, Qt::white);
    _like = new VerticalStatButton({}, _likeIcon, {}, _post.likeCount, [this] { _actions.like(); });
    column->addWidget(_like, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    _comments = new VerticalStatButton(QStringLiteral("assets/icons/chat_bubble_outline.svg"), nullptr, Qt::white,
                                       _post.commentCount, [this] { _actions.openComments(); });
    column->addWidget(_comments, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    // The view count is for reading only, so its action does nothing.
    _views = new VerticalStatButton(QStringLiteral("assets/icons/eye.svg"), nullptr, Qt::white, _post.viewCount, [] {});
    column->addWidget(_views, 0, Qt::AlignHCenter);
    return stats;
}

QString EnhancedMediaPostPage::authorName() const
{
    // Reads the label, so a post without a usable author name gives "未知用户" here too.
    return _name->text();
}

// Takes a newer state of the same post and updates the like icon and the three counters in place,
// which leaves the pictures, the zoom and an opened caption alone.
void EnhancedMediaPostPage::setPost(const Post &post)
{
    _post = post;
    _likeIcon->setLiked(post.isLiked.value_or(false));
    _like->setCount(post.likeCount);
    _comments->setCount(post.commentCount);
    _views->setCount(post.viewCount);
}

void EnhancedMediaPostPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_pictures)
        _pictures->setGeometry(rect());
    if (_noPictures)
        _noPictures->setGeometry(rect());
    placeOverlays();
}

// Puts both overlays at the bottom edge. On a page 400 wide the texts get 400 - 16 - 80 = 304
// pixels, from 16 to 320, which leaves 80 for the counters; below 96 the width stops at 0.
void EnhancedMediaPostPage::placeOverlays()
{
    const int infoWidth = qMax(0, width() - 16 - 80);
    // A wrapped caption's height depends on the width it gets, so the plain size hint serves only
    // when nothing in the column wraps.
    const int infoHeight = _info->hasHeightForWidth() ? _info->heightForWidth(infoWidth) : _info->sizeHint().height();
    _info->setGeometry(16, height() - 16 - infoHeight, infoWidth, infoHeight);
    const QSize stats = _stats->sizeHint();
    _stats->setGeometry(width() - 12 - stats.width(), height() - 20 - stats.height(), stats.width(), stats.height());
    // Raised so that the pictures, which cover the whole page, do not hide them or take their
    // clicks.
    _info->raise();
    _stats->raise();
}
