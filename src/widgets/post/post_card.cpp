/*
 * Assembles the widgets of a post once, either as a thread card for a post that quotes another or
 * as an avatar beside a content column. The handlers capture the card and read _post and
 * _callbacks when they fire, so update() can replace both without reconnecting anything. What the
 * card does not do itself goes out through _callbacks, which belong to the list, and _services; an
 * empty one of these is skipped where the card calls it. The menu and statistics are tasks from
 * PostMenuFlow, started detached because a click handler cannot await them.
 */
#include "widgets/post/post_card.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/input/pointer_menus.h"
#include "platform/ui/text/look_text_colour.h"
#include "utils/image_utils.h"
#include "video/inline_video_player.h"
#include "video/player_pool.h"
#include "widgets/post/adaptive_post_image_gallery.h"
#include "widgets/post/karvo_post_action_bar.h"
#include "widgets/post/post_author_meta_line.h"
#include "widgets/post/post_more_button.h"
#include "widgets/post/quote_thread_card.h"
#include "widgets/post/rich_text_content.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

PostCard::PostCard(Post post, Callbacks callbacks, PostListSource posts, Services services, QWidget *parent)
    : QWidget(parent), _post(std::move(post)), _callbacks(std::move(callbacks)), _posts(std::move(posts)),
      _services(std::move(services))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The constructor ends inside this branch, so _avatar, _authorLine and _actionBar stay null;
    // update(), mouseReleaseEvent() and paintEvent() test _quote before they rely on those parts.
    // The thread card is given copies of the tap, like and delete callbacks, which is why update()
    // has to hand it the new ones. The card's onComment is not passed on.
    if (_post.quotedPostId) {
        _quote = new QuoteThreadCard(_post, {_callbacks.onTap, _callbacks.onLike, _callbacks.onDeleted, {}}, _posts,
                                     _services, QMargins(16, 16, 16, 0), this);
        outer->addWidget(_quote);
        return;
    }
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 16, 8, 0);
    row->setSpacing(12);
    _avatar = ImageUtils::buildAvatar(_post.author, 20, this);
    _avatar->setCursor(Qt::PointingHandCursor);
    row->addWidget(_avatar, 0, Qt::AlignTop);
    row->addWidget(_buildNormalPostContentColumn(), 1);
    outer->addLayout(row);
    // The divider is painted; it leaves 72 free on the left and 16 on the right.
    outer->addSpacing(1);
    setCursor(Qt::PointingHandCursor);
}

// Builds the column from top to bottom and stores each part in its member. Text, gallery and video
// are created only when the post has them, and their members stay null otherwise. Each of these
// parts adds the spacing above itself, so a missing one leaves no gap.
QWidget *PostCard::_buildNormalPostContentColumn()
{
    auto *column = new QWidget(this);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *heading = new QHBoxLayout;
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(0);
    _authorLine = new PostAuthorMetaLine(
        _post, [this] { _openUserProfile(); }, column);
    heading->addWidget(_authorLine, 1, Qt::AlignTop);
    heading->addWidget(_buildCompactMoreButton(), 0, Qt::AlignTop);
    layout->addLayout(heading);

    const QString content = _post.content.value_or(QString());
    if (!content.isEmpty()) {
        QFont font;
        font.setPixelSize(15);
        _text = new RichTextContent(
            content, RichTextContent::Style{font, {}, 1.4}, RichTextContent::defaultHighlightStyle(), std::nullopt,
            false,
            [this](const QString &topic) {
            if (_services.openTopic)
                _services.openTopic(this, topic);
            },
            {}, column);
        connect(_text, &RichTextContent::textClicked, this, [this] {
            if (_callbacks.onTap)
                _callbacks.onTap();
        });
        layout->addSpacing(2);
        setTextColor(_text, &AppColors::textPrimary);
        layout->addWidget(_text);
    }

    QStringList images;
    // Empty entries are dropped before the test below, so a list of nothing but empty strings
    // gives no gallery at all.
    for (const QString &image : _post.images.value_or(QStringList()))
        if (!image.isEmpty())
            images.append(image);
    if (!images.isEmpty()) {
        _gallery = new AdaptivePostImageGallery(images, _post, {}, _posts, column);
        layout->addSpacing(10);
        layout->addWidget(_gallery);
    }

    if (_post.hasVideo()) {
        _video = new InlineVideoPlayer(ImageUtils::resolveUrl(_post.videoUrl), 16.0 / 9.0, &videoPlayerPool(), column);
        layout->addSpacing(10);
        layout->addWidget(_video);
    }

    KarvoPostActionBar::Actions actions;
    actions.onComment = [this] {
        // The reference binds to the chosen member itself, so nothing is copied. When both
        // callbacks are empty the condition is false and the tap does nothing.
        if (const std::function<void()> &comment = _callbacks.onComment ? _callbacks.onComment : _callbacks.onTap)
            comment();
    };
    actions.onLike = [this] {
        if (_callbacks.onLike)
            _callbacks.onLike();
    };
    actions.onViews = [this] { startDetached(_showPostStats(), QStringLiteral("post statistics")); };
    actions.onRepost = [this] {
        if (_services.repost)
            _services.repost(this, _post);
    };
    actions.onShare = [this] {
        if (_services.share)
            _services.share(this, _post);
    };
    // An unknown like state counts as not liked, here and in update().
    _actionBar =
        new KarvoPostActionBar(_post.commentCount, _post.likeCount, _post.viewCount, _post.isLiked.value_or(false),
                               std::move(actions), QMargins(0, 6, 0, 10), column);
    layout->addWidget(_actionBar);
    return column;
}

namespace {

// The post as a card draws it apart from its counts and like state, and those of the posts it quotes.
QJsonObject withoutCounts(QJsonObject json)
{
    // These names must match the ones toJson() writes. A count under another name would stay in
    // the comparison, and a change in it would lead to a rebuilt card.
    for (const char *key : {"like_count", "comment_count", "view_count", "is_liked"})
        json.remove(QLatin1String(key));
    // The recursion goes down through nested quotes for as long as they are objects. A missing or
    // null quote is left as it is, so gaining or losing a quoted post still counts as a
    // difference.
    const QJsonValue quoted = json.value(QLatin1String("quoted_post"));
    if (quoted.isObject())
        json.insert(QLatin1String("quoted_post"), withoutCounts(quoted.toObject()));
    return json;
}

} // namespace

// Compares the serialised posts, so whatever toJson() writes takes part, apart from the removed
// keys. A like_count of 9 against 10 with all else equal gives true; a changed text gives false.
// Unequal ids end the test before anything is serialised. PostCardRow::bind() uses the answer to
// choose between update() and a new card.
bool PostCard::differsOnlyInCounts(const Post &shown, const Post &next)
{
    return shown.id == next.id && withoutCounts(shown.toJson()) == withoutCounts(next.toJson());
}

// Meant for posts that pass differsOnlyInCounts(): the author line, text, pictures and video are
// not rebuilt, so any other change would reach _post and the menus but not the screen. Exactly one
// of _quote and _actionBar exists, depending on how the card was constructed.
void PostCard::update(const Post &post, Callbacks callbacks)
{
    _post = post;
    _callbacks = std::move(callbacks);
    if (_quote)
        _quote->update(_post, {_callbacks.onTap, _callbacks.onLike, _callbacks.onDeleted, {}});
    else
        _actionBar->setValues(_post.commentCount, _post.likeCount, _post.viewCount, _post.isLiked.value_or(false));
}

QWidget *PostCard::_buildCompactMoreButton()
{
    QPushButton *button = compactMoreButton(this);
    connect(button, &QPushButton::clicked, this,
            [this] { startDetached(_showPostActions(), QStringLiteral("post menu")); });
    _moreButton = button;
    // The pointer menu clicks the button instead of opening the menu itself, so both ways run the
    // same handler.
    PointerMenus::bind(this, [button] { button->click(); });
    return button;
}

void PostCard::_openUserProfile()
{
    // Without an author there is no profile to open, so a click on the avatar or author line then
    // does nothing.
    if (_post.author && _services.openUserProfile)
        _services.openUserProfile(this, *_post.author);
}

// Not a coroutine itself: it returns the task of PostMenuFlow as it is, and so do the four methods
// below. The post, services and callback are the ones held at the time of the call.
QCoro::Task<> PostCard::_showPostActions()
{
    return PostMenuFlow::showPostActions(this, _post, _services, _callbacks.onDeleted);
}

QCoro::Task<> PostCard::_showReportDialog()
{
    return PostMenuFlow::showReportDialog(this, _post, _services);
}

QCoro::Task<> PostCard::_showBlockConfirmDialog()
{
    return PostMenuFlow::showBlockConfirmDialog(this, _post, _services);
}

QCoro::Task<> PostCard::_showDeleteConfirmDialog()
{
    // Of these steps, only this one and _showPostActions() pass onDeleted on.
    return PostMenuFlow::showDeleteConfirmDialog(this, _post, _services, _callbacks.onDeleted);
}

QCoro::Task<> PostCard::_showPostStats()
{
    return PostMenuFlow::showServerStats(this, _post, _services);
}

void PostCard::mouseReleaseEvent(QMouseEvent *event)
{
    // In quote mode _avatar is null, so the handler has to leave before the avatar test below.
    if (_quote || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    if (!rect().contains(event->position().toPoint()))
        return;
    // The avatar's geometry is in its parent's coordinates, so the point is mapped there from the
    // card first. A hit opens the profile in place of the post.
    if (_avatar->geometry().contains(_avatar->parentWidget()->mapFrom(this, event->position().toPoint())))
        _openUserProfile();
    else if (_callbacks.onTap)
        _callbacks.onTap();
}

void PostCard::paintEvent(QPaintEvent *)
{
    if (_quote)
        return; // the thread card draws its own divider
    QPainter painter(this);
    // Uses the bottom pixel row that the constructor keeps free with its spacing of 1. On a card
    // 400 wide the line is 400 - 72 - 16 = 312 long and ends at 384.
    painter.fillRect(QRect(72, height() - 1, width() - 72 - 16, 1), AppColors::borderLight());
}
