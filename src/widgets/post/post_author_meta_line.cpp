/*
 * Builds the name, badge and age of a post in one row and handles clicks on it. The post is read
 * only during construction, and afterwards just the age text is rewritten, through the callback
 * given to TimeAgoRefresh. A different name or role therefore needs a new line.
 */
#include "widgets/post/post_author_meta_line.h"

#include "config/theme_palette.h"
#include "platform/ui/text/elided_label.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "utils/time_ago_refresh.h"
#include "widgets/identity/identity_badge.h"

#include <QHBoxLayout>
#include <QMouseEvent>

PostAuthorMetaLine::PostAuthorMetaLine(const Post &post, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _onTap(std::move(onTap)), _name(new ElidedLabel(authorName(post), this)),
      _badge(new IdentityBadge(post.displayRoleLabel, IdentityBadge::defaultPadding, QMargins(6, 0, 0, 0), this)),
      _age(new PlainLabel(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    setFontStyle(_name, 15, QFont::Bold);
    setTextColor(_name, &AppColors::textPrimary);
    // The name gives way first when the line is short of space.
    _name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(_name, 0, Qt::AlignVCenter);
    // A hidden badge takes no room, so the age then follows the name directly after the 4 of
    // spacing.
    if (_badge->shownLabel().isEmpty())
        _badge->hide();
    row->addWidget(_badge, 0, Qt::AlignVCenter);
    row->addSpacing(4);

    setFontStyle(_age, 13);
    setTextColor(_age, &AppColors::textSecondary);
    // The callback captures the label and not the line, and it puts the separator in front each
    // time, so shownAge() includes the "· ".
    TimeAgoRefresh::follow(_age, post.createdAt,
                           [age = _age](const QString &ago) { age->setText(QStringLiteral("· ") + ago); });
    _age->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(_age, 0, Qt::AlignVCenter);
    row->addStretch(1);
    setCursor(Qt::PointingHandCursor);
}

QString PostAuthorMetaLine::authorName(const Post &post)
{
    // A missing author, a missing display name and an empty one all end in the same fallback.
    if (post.author && post.author->displayName && !post.author->displayName->isEmpty())
        return *post.author->displayName;
    return QStringLiteral("未知用户");
}

QString PostAuthorMetaLine::shownName() const
{
    return _name->text();
}

QString PostAuthorMetaLine::shownAge() const
{
    return _age->text();
}

// The line is a tap target of its own inside a tappable card: it keeps its
// press and release, so the card never acts on the same click.
void PostAuthorMetaLine::mousePressEvent(QMouseEvent *event)
{
    // An accepted press makes this widget receive the matching release, even outside its area.
    // With another button or no action the press is ignored and goes on to the parent.
    event->setAccepted(event->button() == Qt::LeftButton && _onTap);
}

void PostAuthorMetaLine::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !_onTap) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Accepted before the position is tested: letting go outside the line runs nothing, and the
    // parent does not see the release either.
    event->accept();
    if (rect().contains(event->position().toPoint()))
        _onTap();
}
