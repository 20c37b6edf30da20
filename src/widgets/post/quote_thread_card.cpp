/*
 * Builds a column of rows from a chain of quoted posts and routes the input of each row. The chain
 * list and the row list run in parallel, so an index captured while building a row later finds
 * both its post and its widget. Host callbacks are looked up through the card at the moment of a
 * tap, which lets update() replace them while the rows stay. A like on a quoted row runs as a
 * detached task whose changes come back into the chain and the action bars. Row callbacks hold the
 * card by QPointer and check it before use.
 */
#include "widgets/post/quote_thread_card.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "widgets/post/karvo_post_action_bar.h"
#include "widgets/post/post_menu_flow.h"
#include "widgets/post/quote_thread_segment.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

QList<Post> QuoteThreadCard::_buildQuoteChain(const Post &post)
{
    // The top post counts towards the size, so with a limit of 3 the loop appends at sizes 1, 2
    // and 3 and stops at 4: the post and three quoted ones.
    QList<Post> chain{post};
    // Bounded by the count alone, so a chain that quotes itself still ends.
    for (std::shared_ptr<const Post> quoted = post.quotedPost; quoted && chain.size() <= maxQuotedPosts;
         quoted = quoted->quotedPost)
        chain.append(*quoted);
    return chain;
}

// The chain takes a copy of the parameter, not a move, because the notice test below still reads
// it. The like helper is built from _services, which therefore has to stay declared before it in
// the class.
QuoteThreadCard::QuoteThreadCard(Post post, Callbacks callbacks, PostListSource posts, PostCardServices services,
                                 QMargins insets, QWidget *parent)
    : QWidget(parent), _chain(_buildQuoteChain(post)), _callbacks(std::move(callbacks)), _posts(std::move(posts)),
      _services(std::move(services)), _quotedLikes(_services.setLiked)
{
    setObjectName(QStringLiteral("quoteThreadCard"));
    setCursor(Qt::PointingHandCursor);
    auto *column = new QVBoxLayout(this);
    // The extra pixel at the bottom keeps the rows off the divider that paintEvent draws there.
    column->setContentsMargins(insets.left(), insets.top(), insets.right(), insets.bottom() + 1);
    column->setSpacing(0);

    // A chain of four was cut by the limit, so the flag of its last post is not consulted.
    // Example: A quotes B, and the post B quotes is withdrawn; the chain has 2 posts, the last
    // carries the flag, and the notice follows B.
    const QList<Post> &chain = _chain;
    // The thread ends in the notice where its last row quotes a post that is not there.
    const bool unavailable = post.quotedPostUnavailable || !post.quotedPost
                             || (chain.size() <= maxQuotedPosts && chain.last().quotedPostUnavailable);
    for (int i = 0; i < chain.size(); ++i) {
        const Post &rowPost = chain.at(i);
        const bool top = i == 0;
        const bool last = i == chain.size() - 1;
        QPointer<QuoteThreadCard> self(this);
        // Captures the post by value: the reference points into _chain, which update() replaces.
        const auto open = [self, rowPost] {
            if (self && self->_services.openPost)
                self->_services.openPost(self, rowPost);
        };
        QuoteThreadSegment::Actions actions;
        if (top) {
            // Through the card: update() may give it new callbacks.
            actions.onTap = [self] {
                if (self && self->_callbacks.onTap)
                    self->_callbacks.onTap();
            };
            actions.onCommentTap = [self] {
                if (!self)
                    return;
                // Chosen at the tap, so a comment callback added or dropped by update() counts
                // here too.
                const auto &tap =
                    self->_callbacks.onCommentTap ? self->_callbacks.onCommentTap : self->_callbacks.onTap;
                if (tap)
                    tap();
            };
            actions.onLike = [self] {
                if (self && self->_callbacks.onLike)
                    self->_callbacks.onLike();
            };
        } else {
            actions.onTap = open;
            actions.onCommentTap = open;
            // Captures the row number, not the post, so the toggle starts from the like state the
            // row has at the tap.
            actions.onLike = [self, i] {
                if (self)
                    startDetached(self->_likeQuoted(i), QStringLiteral("quoted post like"));
            };
        }
        actions.onAvatar = [self, rowPost] {
            if (self && rowPost.author && self->_services.openUserProfile)
                self->_services.openUserProfile(self, *rowPost.author);
        };
        actions.onStats = [self, i] {
            if (!self)
                return;
            // The counts change in place (a like, update()): read them when asked.
            const Post &shown = self->_chain.at(i);
            startDetached(PostMenuFlow::showStatsSheet(self, QString::number(shown.viewCount),
                                                       QString::number(shown.likeCount),
                                                       QString::number(shown.commentCount)),
                          QStringLiteral("quoted post statistics"));
        };
        actions.onQuote = [self, rowPost] {
            if (self && self->_services.repost)
                self->_services.repost(self, rowPost);
        };
        actions.onShare = [self, rowPost] {
            if (self && self->_services.share)
                self->_services.share(self, rowPost);
        };
        actions.onMore = [self, rowPost] {
            if (self)
                startDetached(self->_showPostActions(rowPost), QStringLiteral("quoted post menu"));
        };
        actions.onTopic = [self](const QString &topic) {
            if (self && self->_services.openTopic)
                self->_services.openTopic(self, topic);
        };
        const PostListSource around = top ? _posts : PostListSource();
        // The list is put together when the source is called, so the host's posts are those of
        // that moment. A quoted row has an empty source and stays within the thread.
        const auto mediaPosts = [chain, around] {
            return QuoteThreadSegment::_buildQuoteMediaPosts(chain, around ? around() : QList<Post>());
        };
        // The last row draws its connector just when a notice row follows it.
        auto *segment =
            new QuoteThreadSegment(rowPost, last ? unavailable : true, std::move(actions), mediaPosts, this);
        // Kept in chain order, because update() and applyQuotedLike() pair the two lists by index.
        _segments.append(segment);
        column->addWidget(segment);
    }
    if (unavailable) {
        _unavailable = _buildUnavailableSegment();
        column->addWidget(_unavailable);
    }
}

// Refreshes counts and like marks; text, pictures and the notice stay as built, and no row is
// added or removed. If the new chain has another length, rows are matched as far as both lists go.
void QuoteThreadCard::update(const Post &post, Callbacks callbacks)
{
    _chain = _buildQuoteChain(post);
    _callbacks = std::move(callbacks);
    for (int i = 0; i < qMin(_segments.size(), _chain.size()); ++i) {
        const Post &shown = _chain.at(i);
        _segments.at(i)->actionBar()->setValues(shown.commentCount, shown.likeCount, shown.viewCount,
                                                shown.isLiked.value_or(false));
    }
}

QWidget *QuoteThreadCard::_buildUnavailableSegment()
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("unavailableQuotedSegment"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 12);
    line->setSpacing(12);
    auto *disc = new QWidget(row);
    disc->setObjectName(QStringLiteral("unavailableDisc"));
    // A 40 px disc in a 44 px column with 12 px spacing repeats the measures of the segments'
    // avatar column, so the disc lines up under the avatars.
    disc->setFixedSize(40, 40);
    auto *lock =
        new SvgIconView(QStringLiteral("assets/icons/lock.svg"), QSize(18, 18), &AppColors::textSecondary, disc);
    // Centres the 18 px icon in the 40 px disc: (40 - 18) / 2 = 11.
    lock->move(11, 11);
    auto *discColumn = new QWidget(row);
    discColumn->setFixedWidth(44);
    auto *discLayout = new QVBoxLayout(discColumn);
    discLayout->setContentsMargins(0, 0, 0, 0);
    discLayout->addWidget(disc, 0, Qt::AlignTop | Qt::AlignLeft);
    line->addWidget(discColumn);
    auto *notice = new PlainLabel(QStringLiteral("原帖不可见或已被隐藏"), row);
    notice->setObjectName(QStringLiteral("unavailableNotice"));
    setFontStyle(notice, 13);
    setTextColor(notice, &AppColors::textSecondary);
    notice->setContentsMargins(12, 12, 12, 12);
    // A look installed while the card shows repaints the frame and the disc too.
    followTheme(row, [notice, disc] {
        // Both rules select by object name, so a child such as the lock does not take on the
        // disc's background.
        notice->setStyleSheet(QStringLiteral("QLabel#unavailableNotice { border: 1px solid %1; border-radius: 14px; }")
                                  .arg(AppColors::borderLight().name()));
        disc->setStyleSheet(QStringLiteral("QWidget#unavailableDisc { background: %1; border-radius: 20px; }")
                                .arg(AppColors::backgroundSecondary().name()));
    });
    line->addWidget(notice, 1);
    return row;
}

QCoro::Task<> QuoteThreadCard::_showPostActions(Post post)
{
    std::function<void()> onDeleted;
    // The callback stays empty unless the row's id is the top post's, so deleting another quoted
    // post is not reported to the host. In a cyclic chain a lower row can show the top post again,
    // and it matches too. The test has to come before post is moved below.
    if (post.id == _chain.first().id)
        onDeleted = _callbacks.onDeleted;
    auto running = PostMenuFlow::showPostActions(this, std::move(post), _services, std::move(onDeleted));
    co_await std::move(running);
}

QCoro::Task<> QuoteThreadCard::_likeQuoted(int row)
{
    if (!_services.setLiked)
        co_return;
    QPointer<QuoteThreadCard> self(this);
    // Changes are applied by post id, not by this row's number, so repeats of the post in the
    // thread change together.
    QCoro::Task<std::optional<QString>> toggling =
        _quotedLikes.toggle(_chain.at(row), QPointer<QObject>(this),
                            [self](qint64 postId, bool isLiked, qint64 delta, std::optional<bool> onlyIfLiked) {
        if (self)
            self->applyQuotedLike(postId, isLiked, delta, onlyIfLiked);
        });
    const std::optional<QString> failure = co_await std::move(toggling);
    // The card may be destroyed during the wait, hence the check of self. The returned text serves
    // as a mark of failure; the message shown is the fixed one.
    if (failure && self)
        SnackBarHost::of(self).show(SnackBarRequest{PostLikeToggle::failedText});
}

// Starts at row 1 because the top post's like belongs to the host. With onlyIfLiked set, rows in
// the other state are skipped: for onlyIfLiked false and delta 1, an unliked row goes from 4 to 5
// while a liked one keeps its count. An unset like state counts as not liked.
void QuoteThreadCard::applyQuotedLike(qint64 postId, bool isLiked, qint64 delta, std::optional<bool> onlyIfLiked)
{
    for (int i = 1; i < _segments.size(); ++i) {
        Post &shown = _chain[i];
        if (shown.id != postId || (onlyIfLiked && *onlyIfLiked != shown.isLiked.value_or(false)))
            continue;
        // The floor keeps the count from going negative: 0 with delta -1 stays 0.
        shown = shown.copyWith({.isLiked = isLiked, .likeCount = qMax<qint64>(0, shown.likeCount + delta)});
        _segments.at(i)->actionBar()->setValues(shown.commentCount, shown.likeCount, shown.viewCount, isLiked);
    }
}

void QuoteThreadCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Without onTap, or for another button, the base class ignores the release, which lets the
    // parent widget have it.
    if (event->button() != Qt::LeftButton || !_callbacks.onTap) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // A release outside the card cancels the tap, though the event stays consumed.
    if (rect().contains(event->position().toPoint()))
        _callbacks.onTap();
}

void QuoteThreadCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Spans the full width, insets included.
    painter.fillRect(QRect(0, height() - 1, width(), 1), AppColors::borderLight());
}
