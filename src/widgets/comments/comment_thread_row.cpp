/*
 * Shows one comment thread by rebuilding its widgets on every bind(): clear() empties the column
 * and resets the pointers to its parts, then the comment, its replies, the loading indicator, the
 * toggle and the divider are appended from top to bottom. Clicks travel the other way, from the
 * widgets through small lambdas to the callbacks in _actions. The row changes no comment data
 * itself, so a like or an expanded thread shows up only with the next bind().
 */
#include "widgets/comments/comment_thread_row.h"

#include "config/theme_palette.h"
#include "platform/ui/forms/text_button.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/comments/comment_state.h"
#include "widgets/comments/auto_load_more.h"
#include "widgets/comments/comment_item.h"

#include <QFrame>
#include <QVBoxLayout>

namespace {

constexpr int sideInset = 12;
constexpr int replyIndent = 48;
constexpr int replyGap = 3;

// The holder becomes the parent of the content, so deleting the holder in clear() takes the
// content with it.
QWidget *indented(QWidget *content)
{
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(replyIndent, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(content, 1);
    return holder;
}

} // namespace

CommentThreadRow::CommentThreadRow(Actions actions, QWidget *parent)
    : QWidget(parent), _actions(std::move(actions)), _column(new QVBoxLayout(this))
{
    _column->setContentsMargins(sideInset, 0, sideInset, 0);
    _column->setSpacing(0);
}

void CommentThreadRow::clear()
{
    while (QLayoutItem *entry = _column->takeAt(0)) {
        // Later, not now: the click that led here may come from one of these.
        if (QWidget *widget = entry->widget()) {
            // The old widget stays a child of this row until the event loop deletes it, so it is
            // hidden to keep it from showing among the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands over the layout entry, which must be deleted apart from its widget;
        // spacings have an entry but no widget.
        delete entry;
    }
    // bind() sets the toggle and the indicator only in some cases, so without this reset they
    // could point to deleted widgets.
    _item = nullptr;
    _replies.clear();
    _toggle = nullptr;
    _moreReplies = nullptr;
}

CommentItem *CommentThreadRow::buildItem(const Comment &comment, qint64 parentId, const CommentState &state,
                                         std::optional<qint64> signedInUserId)
{
    CommentItem::Actions actions;
    // The lambdas outlive this call, so they capture copies instead of the comment reference.
    const qint64 id = comment.id;
    const QString name = CommentItem::authorName(comment.user);
    const qint64 authorId = comment.userId;
    // A reply to a reply joins the same thread and addresses the reply's author.
    actions.reply = [this, parentId, name, authorId] {
        if (_actions.reply)
            _actions.reply(QString::number(parentId), name, authorId);
    };
    actions.like = [this, id] {
        if (_actions.like)
            _actions.like(id);
    };
    actions.remove = [this, id] {
        if (_actions.remove)
            _actions.remove(id);
    };
    actions.openProfile = _actions.openProfile;
    return new CommentItem(comment, state.likingIds.contains(id), signedInUserId, std::move(actions));
}

// Shown at once: a row being bound again is measured right away, and a
// layout leaves out children still waiting to be shown.
void CommentThreadRow::add(QWidget *widget)
{
    _column->addWidget(widget);
    widget->show();
}

void CommentThreadRow::bind(const Comment &comment, const CommentState &state, std::optional<qint64> signedInUserId)
{
    clear();
    _commentId = comment.id;
    _item = buildItem(comment, comment.id, state, signedInUserId);
    add(_item);

    // With a replyCount of 0 neither replies nor toggle appear. With 3, expanded but with no
    // replies loaded yet, only the toggle appears, already offering to collapse.
    if (comment.replyCount > 0) {
        const bool expanded = state.expandedReplies.contains(comment.id);
        if (expanded && !comment.replies.empty()) {
            for (const Comment &reply : comment.replies) {
                CommentItem *item = buildItem(reply, comment.id, state, signedInUserId);
                _replies.append(item);
                _column->addSpacing(replyGap);
                add(indented(item));
            }
            if (comment.repliesHasMore) {
                _moreReplies = new AutoLoadMore;
                _moreReplies->setLoading(state.loadingRepliesIds.contains(comment.id));
                const qint64 id = comment.id;
                // The id is captured because _commentId changes when the row is bound to another
                // comment.
                connect(_moreReplies, &AutoLoadMore::loadMoreRequested, this, [this, id] {
                    if (_actions.loadMoreReplies)
                        _actions.loadMoreReplies(id);
                });
                add(indented(_moreReplies));
            }
        }
        _toggle = new TextButton(expanded ? QStringLiteral("收起回复")
                                          : QStringLiteral("查看 %1 条回复").arg(comment.replyCount));
        _toggle->setTextStyle(12, QFont::DemiBold);
        const qint64 id = comment.id;
        connect(_toggle, &QAbstractButton::clicked, this, [this, id] {
            if (_actions.toggleReplies)
                _actions.toggleReplies(id);
        });
        auto *toggleRow = indented(_toggle);
        toggleRow->layout()->setAlignment(_toggle, Qt::AlignLeft);
        // These margins add to the layout's own: the toggle starts 12 + 48 + 0 = 60 pixels from
        // the row's left edge.
        toggleRow->setContentsMargins(0, 2, 0, 6);
        add(toggleRow);
    }

    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    followTheme(divider, [divider] {
        divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(AppColors::borderDivider().name()));
    });
    add(divider);
}
