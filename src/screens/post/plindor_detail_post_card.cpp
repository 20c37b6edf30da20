/*
 * Lays a post out once, in the constructor, as a single column whose optional parts are added only
 * when the post has them. Clicks leave through the Actions callbacks: the avatar's by the event
 * filter, the more button's by its signal, the others by callbacks handed to the child widgets.
 * After construction setCounts touches nothing but the action bar, so a change to the text,
 * pictures, video or author needs a new card.
 */
#include "screens/post/plindor_detail_post_card.h"

#include "config/theme_palette.h"
#include "platform/ui/input/pointer_menus.h"
#include "platform/ui/text/look_text_colour.h"
#include "utils/image_utils.h"
#include "video/inline_video_player.h"
#include "widgets/post/adaptive_post_image_gallery.h"
#include "widgets/post/post_author_meta_line.h"
#include "widgets/post/post_more_button.h"
#include "widgets/post/rich_text_content.h"
#include "widgets/thin_divider.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

PlindorDetailPostCard::PlindorDetailPostCard(const Post &post, Actions actions, QWidget *parent)
    : QWidget(parent), _postId(post.id), _actions(std::move(actions))
{
    setObjectName(QStringLiteral("detailPostCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(0);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(0);
    _avatar = ImageUtils::buildAvatar(post.author, 22, this);
    _avatar->setCursor(Qt::PointingHandCursor);
    // The avatar is held as a plain QWidget, which has no clicked signal, so eventFilter turns its
    // mouse events into onAuthor.
    _avatar->installEventFilter(this);
    heading->addWidget(_avatar, 0, Qt::AlignVCenter);
    heading->addSpacing(12);
    _authorLine = new PostAuthorMetaLine(post, _actions.onAuthor, this);
    heading->addWidget(_authorLine, 1, Qt::AlignVCenter);
    QPushButton *more = postMoreButton(this, QSize(32, 32), Qt::AlignCenter, QStringLiteral("detailMoreButton"));
    connect(more, &QPushButton::clicked, this, [this] {
        if (_actions.onMore)
            _actions.onMore();
    });
    _moreButton = more;
    // The card's pointer menu clicks the more button instead of calling onMore itself, so both
    // ways share one handler.
    PointerMenus::bind(this, [more] { more->click(); });
    heading->addWidget(more, 0, Qt::AlignVCenter);
    column->addLayout(heading);

    const QString content = post.content.value_or(QString());
    // Without content _text stays null, and so do _gallery and _video without pictures or video;
    // callers of those accessors must expect null.
    if (!content.isEmpty()) {
        QFont font;
        font.setPixelSize(17);
        _text = new RichTextContent(content, RichTextContent::Style{font, {}, 1.45},
                                    RichTextContent::defaultHighlightStyle(), std::nullopt, false, _actions.onTopic,
                                    _actions.onMention, this);
        column->addSpacing(12);
        setTextColor(_text, &AppColors::textPrimary);
        column->addWidget(_text);
    }
    QStringList images;
    // Empty entries are dropped before the test below, so a list holding only empty strings adds
    // neither a gallery nor its spacing.
    for (const QString &image : post.images.value_or(QStringList()))
        if (!image.isEmpty())
            images.append(image);
    if (!images.isEmpty()) {
        _gallery = new AdaptivePostImageGallery(images, post, {}, {}, this);
        column->addSpacing(12);
        column->addWidget(_gallery);
    }
    if (post.hasVideo()) {
        _video = new InlineVideoPlayer(ImageUtils::resolveUrl(post.videoUrl), 16.0 / 9.0, nullptr, this);
        column->addSpacing(12);
        column->addWidget(_video);
    }
    column->addSpacing(12);
    column->addWidget(divider());
    // An unset isLiked is shown as not liked, here and in setCounts.
    _actionBar = new KarvoPostActionBar(post.commentCount, post.likeCount, post.viewCount, post.isLiked.value_or(false),
                                        _actions.bar, QMargins(0, 4, 0, 4), this);
    column->addWidget(_actionBar);
    column->addWidget(divider());
}

void PlindorDetailPostCard::setCounts(const Post &post)
{
    _actionBar->setValues(post.commentCount, post.likeCount, post.viewCount, post.isLiked.value_or(false));
}

QWidget *PlindorDetailPostCard::divider()
{
    return new ThinDivider(0, 0, this);
}

bool PlindorDetailPostCard::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (watched == _avatar && (press || event->type() == QEvent::MouseButtonRelease)
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // onAuthor runs on the release, so one click calls it once. The press is consumed as well,
        // and other buttons and events go on to the base class.
        if (!press && _actions.onAuthor)
            _actions.onAuthor();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
