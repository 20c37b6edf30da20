/*
 * Lays out one thread row: the avatar in a narrow left column, and the heading, text, media and
 * action bar stacked on the right. Input from these parts ends in the callbacks of Actions, which
 * the owner fills in before construction; the row itself decides nothing about what a tap does.
 * Text and media are left out when the post has none. The line leading to the next row is painted
 * by the segment itself in the free space below the avatar.
 */
#include "widgets/post/quote_thread_segment.h"

#include "config/theme_palette.h"
#include "platform/ui/text/look_text_colour.h"
#include "utils/image_utils.h"
#include "widgets/post/adaptive_post_image_gallery.h"
#include "widgets/post/karvo_post_action_bar.h"
#include "widgets/post/post_author_meta_line.h"
#include "widgets/post/post_more_button.h"
#include "widgets/post/rich_text_content.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace {

// The 40 px avatar (twice the radius) fits in the 44 px column; paintEvent also takes the
// connector's x position from this radius.
constexpr int avatarRadius = 20;
constexpr int avatarColumn = 44;

// Dropping empty entries matters to _buildMedia: a post whose entries are all empty counts as
// having no pictures and can still show its video mark.
QStringList nonEmptyImages(const Post &post)
{
    QStringList images;
    for (const QString &image : post.images.value_or(QStringList()))
        if (!image.isEmpty())
            images.append(image);
    return images;
}

// A video in a thread row plays nowhere: a framed mark stands for it.
class QuotedVideoMark : public QWidget {
public:
    explicit QuotedVideoMark(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("quotedVideoMark"));
        setFixedHeight(180);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        // The half-pixel inset puts the 1 px outline on whole pixels, so it stays sharp and is not
        // clipped at the edge.
        frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        painter.fillPath(frame, QColor(0, 0, 0, 14));
        painter.setPen(QPen(AppColors::borderLight(), 1));
        painter.drawPath(frame);
        const QPointF centre = QRectF(rect()).center();
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::textSecondary());
        // A triangle pointing right, 28 px wide and 32 px high, placed around the centre.
        painter.drawPolygon(QPolygonF{centre + QPointF(-12, -16), centre + QPointF(-12, 16), centre + QPointF(16, 0)});
    }
};

} // namespace

// Joins both lists in order and keeps the first post of each id, so the chain's copy wins over the
// host's. Example: chain ids 7, 5 and host ids 9, 7, 3 give 7, 5, 9, 3. Repeats inside a cyclic
// chain are dropped the same way.
QList<Post> QuoteThreadSegment::_buildQuoteMediaPosts(const QList<Post> &chain, const QList<Post> &posts)
{
    QList<Post> all;
    QSet<qint64> seen;
    for (const QList<Post> *source : {&chain, &posts})
        for (const Post &post : *source)
            if (!seen.contains(post.id)) {
                seen.insert(post.id);
                all.append(post);
            }
    return all;
}

// The post is moved into _post first, so the body has to read _post and not the parameter.
QuoteThreadSegment::QuoteThreadSegment(Post post, bool showConnector, Actions actions, PostListSource mediaPosts,
                                       QWidget *parent)
    : QWidget(parent), _post(std::move(post)), _showConnector(showConnector), _actions(std::move(actions))
{
    setObjectName(QStringLiteral("quoteThreadSegment"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto *left = new QWidget(this);
    left->setFixedWidth(avatarColumn);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    _avatar = ImageUtils::buildAvatar(_post.author, avatarRadius, left);
    _avatar->setCursor(Qt::PointingHandCursor);
    // Avatar clicks reach onAvatar through eventFilter() below.
    _avatar->installEventFilter(this);
    leftColumn->addWidget(_avatar, 0, Qt::AlignTop | Qt::AlignLeft);
    // The stretch holds the avatar at the top and leaves the space under it empty. The connector
    // is painted on the segment behind this column, so the column must not fill its background.
    leftColumn->addStretch(1);
    row->addWidget(left);

    auto *right = new QWidget(this);
    auto *column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(0);
    _authorLine = new PostAuthorMetaLine(_post, _actions.onTap, right);
    heading->addWidget(_authorLine, 1, Qt::AlignTop);
    heading->addWidget(_buildCompactMoreButton(), 0, Qt::AlignTop);
    column->addLayout(heading);

    const QString content = _post.content.value_or(QString());
    if (!content.isEmpty()) {
        QFont font;
        font.setPixelSize(15);
        _text = new RichTextContent(content, RichTextContent::Style{font, {}, 1.4},
                                    RichTextContent::defaultHighlightStyle(), std::nullopt, false, _actions.onTopic, {},
                                    right);
        // A click on the text acts as a tap on the row, while topics go to onTopic.
        connect(_text, &RichTextContent::textClicked, this, [this] {
            if (_actions.onTap)
                _actions.onTap();
        });
        column->addSpacing(10);
        setTextColor(_text, &AppColors::textPrimary);
        column->addWidget(_text);
    }
    // The gap is added together with the media, so a post without any leaves no empty band.
    if (QWidget *media = _buildMedia(mediaPosts)) {
        column->addSpacing(10);
        column->addWidget(media);
    }

    // Copies the five callbacks, since _actions is still needed whole for the avatar, the text and
    // the menu button. The order must match the fields of the bar's own Actions.
    KarvoPostActionBar::Actions bar{_actions.onCommentTap, _actions.onLike, _actions.onStats, _actions.onQuote,
                                    _actions.onShare};
    _actionBar = new KarvoPostActionBar(_post.commentCount, _post.likeCount, _post.viewCount,
                                        _post.isLiked.value_or(false), std::move(bar), QMargins(0, 6, 0, 12), right);
    column->addWidget(_actionBar);
    row->addWidget(right, 1);
}

// Pictures take precedence: a post with both pictures and a video gets the gallery and no video
// mark. Returns null when there is neither.
QWidget *QuoteThreadSegment::_buildMedia(PostListSource mediaPosts)
{
    const QStringList images = nonEmptyImages(_post);
    if (!images.isEmpty()) {
        _gallery = new AdaptivePostImageGallery(images, _post, {}, std::move(mediaPosts), this);
        return _gallery;
    }
    if (_post.hasVideo()) {
        _videoMark = new QuotedVideoMark(this);
        return _videoMark;
    }
    return nullptr;
}

QWidget *QuoteThreadSegment::_buildCompactMoreButton()
{
    QPushButton *button = compactMoreButton(this);
    // The callback is looked up at the click, and an absent one makes the button do nothing.
    connect(button, &QPushButton::clicked, this, [this] {
        if (_actions.onMore)
            _actions.onMore();
    });
    _moreButton = button;
    return button;
}

// Returning true keeps a left click on the avatar from travelling on to the widgets around it,
// where it could count as a tap on the card. Other buttons and other events go the normal way.
bool QuoteThreadSegment::eventFilter(QObject *watched, QEvent *event)
{
    // The press is taken too, so that the release comes back to the avatar.
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (watched == _avatar && (press || event->type() == QEvent::MouseButtonRelease)
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (!press && _actions.onAvatar)
            _actions.onAvatar();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void QuoteThreadSegment::paintEvent(QPaintEvent *)
{
    if (!_showConnector)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::borderDivider());
    // The avatar sits inside the left column, so its bottom edge has to be mapped into the
    // segment's coordinates.
    const QPoint below = _avatar->mapTo(this, QPoint(0, _avatar->height()));
    const qreal top = below.y() + 6;
    // The 2 px line runs from x 19 to 21, centred under the avatar at 20. With the avatar ending
    // at y 40 in a row 200 px high, it starts at 46 and is 154 long, reaching the row's lower edge
    // to meet the next row. The lower bound of 0 covers a row too short for a line.
    const QRectF line(avatarRadius - 1, top, 2, qMax<qreal>(0, height() - top));
    painter.drawRoundedRect(line, 1, 1);
}
