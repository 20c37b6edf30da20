/*
 * Builds the row of one comment once from the data given; likes, texts and buttons are not updated
 * here later, so a changed comment needs a new item. A click takes one of three ways: the like and
 * delete buttons handle their own, eventFilter catches those on widgets registered by
 * linkToProfile, and the rest reach the item's mouse handlers and answer the comment. Each way
 * ends in one of the Actions, and an empty one is skipped.
 */
#include "widgets/comments/comment_item.h"

#include "config/theme_palette.h"
#include "platform/ui/forms/text_button.h"
#include "platform/ui/layout/flow_layout.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "utils/image_utils.h"
#include "utils/time_ago_refresh.h"
#include "widgets/identity/identity_badge.h"
#include "widgets/post/karvo_animated_like_icon.h"
#include "widgets/post/karvo_like_button.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int commentAvatarRadius = 16;
// The least width and height of the like button, so the 14 pixel heart is easy to hit.
constexpr int touchSide = 44;
constexpr int heartSize = 14;

QColor commentLikedPink()
{
    return QColor::fromRgba(KarvoLikeButton::likedRgb);
}

std::optional<QString> firstRoleLabel(const std::optional<User> &user)
{
    if (!user || user->verifiedRoleLabels.isEmpty())
        return std::nullopt;
    return user->verifiedRoleLabels.first();
}

} // namespace

QString CommentItem::authorName(const std::optional<User> &user)
{
    // An empty display name or user name is passed over like a missing one.
    if (user && user->displayName && !user->displayName->isEmpty())
        return *user->displayName;
    if (user && !user->username.isEmpty())
        return user->username;
    return QStringLiteral("用户");
}

CommentItem::CommentItem(const Comment &comment, bool isLiking, std::optional<qint64> signedInUserId, Actions actions,
                         QWidget *parent)
    : QWidget(parent), _commentId(comment.id), _actions(std::move(actions))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(8);
    QWidget *avatar = ImageUtils::buildAvatar(comment.user, commentAvatarRadius);
    linkToProfile(avatar, comment.user);
    row->addWidget(avatar, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(4);
    column->addWidget(buildHeader(comment));

    _text = new PlainLabel(comment.content);
    _text->setWordWrap(true);
    // Selectable text would keep the mouse press for itself; this way it goes on to the item and
    // answers the comment.
    _text->setTextInteractionFlags(Qt::NoTextInteraction);
    setFontStyle(_text, 13);
    setTextColor(_text, &AppColors::textPrimary);
    column->addWidget(_text);

    // Nobody signed in means no button, and _deleteButton stays null.
    if (signedInUserId && *signedInUserId == comment.userId) {
        auto *remove = new TextButton(QStringLiteral("删除"));
        remove->setTextStyle(11, QFont::DemiBold);
        remove->setMinimumButtonSize({touchSide, 28});
        connect(remove, &QAbstractButton::clicked, this, [this] {
            // Calling an empty std::function throws, hence the check.
            if (_actions.remove)
                _actions.remove();
        });
        _deleteButton = remove;
        column->addWidget(remove, 0, Qt::AlignLeft);
    }
    row->addLayout(column, 1);
    // Beside the header; its touch area may reach down beside the text.
    row->addWidget(buildLike(comment, isLiking), 0, Qt::AlignTop);
}

QWidget *CommentItem::buildHeader(const Comment &comment)
{
    auto *header = new QWidget;
    auto *flow = new FlowLayout(header, 6);
    flow->setContentsMargins(0, 0, 0, 0);

    auto *name = new PlainLabel(authorName(comment.user));
    setFontStyle(name, 13, QFont::Bold);
    setTextColor(name, &AppColors::textPrimary);
    linkToProfile(name, comment.user);
    flow->addWidget(name);

    if (const std::optional<QString> label = firstRoleLabel(comment.user))
        flow->addWidget(new IdentityBadge(label));

    if (comment.replyToUser) {
        auto *mention = new PlainLabel(QStringLiteral("@") + authorName(comment.replyToUser));
        setFontStyle(mention, 13);
        setTextColor(mention, &AppColors::accent);
        linkToProfile(mention, comment.replyToUser);
        flow->addWidget(mention);
    }

    auto *age = new PlainLabel;
    // The label is made empty and gets its text from this callback.
    TimeAgoRefresh::follow(age, comment.createdAt, [age](const QString &ago) { age->setText(ago); });
    setFontStyle(age, 11);
    setTextColor(age, &AppColors::textTertiary);
    flow->addWidget(age);
    return header;
}

QWidget *CommentItem::buildLike(const Comment &comment, bool isLiking)
{
    auto *button = new QPushButton;
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumSize(touchSide, touchSide);
    button->setToolTip(QStringLiteral("点赞"));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // Disabled while a like is on its way, so a second click cannot start another.
    button->setEnabled(!isLiking);
    auto *inside = new QHBoxLayout(button);
    inside->setContentsMargins(8, 0, 8, 0);
    inside->setSpacing(3);
    _heart = new KarvoAnimatedLikeIcon(comment.isLiked, heartSize, commentLikedPink(), AppColors::textSecondary());
    // The pink is fixed, but the grey belongs to the look and is picked again.
    followTheme(_heart, [heart = _heart] { heart->setUnlikedColor(AppColors::textSecondary()); });
    // Lets clicks on the heart through to the button that holds it; the count below does the same.
    _heart->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(_heart, 0, Qt::AlignVCenter);
    _likeCount = new PlainLabel(comment.likeCount > 0 ? QString::number(comment.likeCount) : QString());
    _likeCount->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFontStyle(_likeCount, 12);
    // The flag is copied, as the colour is asked for again after the comment reference has gone.
    setTextColor(_likeCount,
                 [liked = comment.isLiked] { return liked ? commentLikedPink() : AppColors::textSecondary(); });
    _likeCount->setVisible(comment.likeCount > 0);
    inside->addWidget(_likeCount, 0, Qt::AlignVCenter);
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (_actions.like)
            _actions.like();
    });
    _likeButton = button;
    return button;
}

void CommentItem::linkToProfile(QWidget *widget, const std::optional<User> &user)
{
    // Without a user there is no link, and a click on the widget answers the comment.
    if (!user)
        return;
    widget->setCursor(Qt::PointingHandCursor);
    widget->installEventFilter(this);
    // The user is stored by value, so the link does not depend on the comment it came from.
    _profiles.insert(widget, *user);
}

// A press on a profile link is taken by the link, so its release opens the
// profile instead of answering the comment.
bool CommentItem::eventFilter(QObject *watched, QEvent *event)
{
    const auto linked = _profiles.constFind(watched);
    if (linked == _profiles.cend())
        return QWidget::eventFilter(watched, event);
    auto *mouse = dynamic_cast<QMouseEvent *>(event);
    if (!mouse || mouse->button() != Qt::LeftButton)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress)
        return true;
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *widget = static_cast<QWidget *>(watched);
        // Letting go outside the widget opens nothing, yet the release is still taken, so it does
        // not answer the comment either.
        if (widget->rect().contains(mouse->position().toPoint()) && _actions.openProfile)
            _actions.openProfile(*linked);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CommentItem::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press is what brings the release to this widget; other buttons are passed on
    // to the parent.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void CommentItem::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging off the item before letting go cancels the answer.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _actions.reply)
        _actions.reply();
}
