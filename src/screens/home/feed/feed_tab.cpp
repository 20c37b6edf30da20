/*
 * Shows the posts of the selected timeline and passes the user's actions on to the feed provider.
 * Data flows one way: refreshing, loading more, liking and switching tracks change the feed state,
 * and the subscription made in attachTo then calls showState, which compares old and new posts and
 * tells the list which rows to touch. The footer status is kept in _rows instead, so code that
 * changes it must notify the list itself. Until a container is attached, these actions return
 * without doing anything. Coroutines check a QPointer after each wait before they use the tab
 * again.
 */
#include "screens/home/feed/feed_tab.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/providers/container_attachment.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/layout/responsive_layout.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/feed/feed_notifier.h"
#include "providers/home/home_shell_providers.h"
#include "screens/home/feed/plindor_feed_tab_bar.h"
#include "screens/home/home_bar_scroll.h"
#include "screens/home/home_screen.h"
#include "screens/home/shell_session.h"
#include "screens/home/wide_shell_scope.h"
#include "widgets/header/collapsing_tab_header.h"
#include "widgets/header/karvo_header_avatar.h"
#include "widgets/page_background.h"
#include "widgets/post/post_author_meta_line.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Compares the ids of count posts, starting at fromA and fromB. The caller must make sure that
// both ranges lie inside their lists, as at() does not accept an index past the end; showState
// compares the sizes first.
bool sameIds(const QList<Post> &a, qsizetype fromA, const QList<Post> &b, qsizetype fromB, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i)
        if (a.at(fromA + i).id != b.at(fromB + i).id)
            return false;
    return true;
}

// Whether the card of `b` would show something the card of `a` does not, in
// the post itself or in the posts it quotes.
bool shownDifferently(const Post &a, const Post &b)
{
    // A post without an author counts as having no avatar, so gaining or losing an author with a
    // picture is seen as a change.
    const auto avatar = [](const Post &post) { return post.author ? post.author->avatarUrl : std::nullopt; };
    // The order matters: once the first test has found both quotes present or both absent, a quote
    // in a means there is one in b too, and the recursive call can dereference both.
    const bool quoteDiffers = bool(a.quotedPost) != bool(b.quotedPost)
                              || a.quotedPostUnavailable != b.quotedPostUnavailable
                              || (a.quotedPost && shownDifferently(*a.quotedPost, *b.quotedPost));
    // showState redraws a card on the strength of this list alone when the ids stay the same. A
    // field newly shown on the card has to be added here, or its changes will not reach the
    // screen.
    return a.likeCount != b.likeCount || a.isLiked != b.isLiked || a.viewCount != b.viewCount
           || a.commentCount != b.commentCount || a.content != b.content || a.images != b.images
           || PostAuthorMetaLine::authorName(a) != PostAuthorMetaLine::authorName(b) || avatar(a) != avatar(b)
           || quoteDiffers;
}

} // namespace

NewPostHolder &FeedTab::newPostNotifier()
{
    // One holder for the whole process, created on first use, so the writer of a post and the tab
    // need no reference to each other.
    static NewPostHolder holder;
    return holder;
}

// _rows is declared before _services and therefore initialised first, which is why it takes the
// services parameter and not the member. The callbacks capture this and rely on _rows being a
// member that goes away with the tab.
FeedTab::FeedTab(PostCardServices services, QWidget *parent)
    : QWidget(parent),
      _rows(FeedTabRows::Actions{
                [this](const Post &post) { _openPost(post); },
                [this](const Post &post) { startDetached(_toggleLike(post), QStringLiteral("feed like")); },
                [this] { startDetached(_refreshPosts(), QStringLiteral("feed retry")); },
                [this](const Post &post) { _openComments(post); }},
            services),
      _services(services)
{
    // The widgets must exist before the theme callback and the container callback, since
    // applyColours and attachTo both reach into _ui.
    buildUi();
    followTheme(this, [this] { applyColours(); });
    connect(&newPostNotifier(), &NewPostHolder::changed, this, &FeedTab::_onNewPost);
    connect(&PostInteractionNotifier::instance(), &PostInteractionNotifier::onLikeChanged, this,
            &FeedTab::_onPostLikeEvent);
    connect(&PostInteractionNotifier::instance(), &PostInteractionNotifier::onViewChanged, this,
            &FeedTab::_onPostViewEvent);
    attachWhenContainerReached(this, [this](ProviderContainer &container) { attachTo(container); });
}

FeedTab::~FeedTab()
{
    // Dropping the adapter moves the scroll bar; the container may already be gone.
    disconnect(_ui.list->verticalScrollBar(), nullptr, this, nullptr);
    // The list is a child widget and is deleted by the QWidget base after the member _rows is
    // gone, so it must let go of the adapter here.
    _ui.list->setAdapter(nullptr);
}

void FeedTab::buildUi()
{
    setObjectName(QStringLiteral("feedTab"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _ui.header = new CollapsingTabHeader;
    _ui.header->setObjectName(QStringLiteral("feedHeader"));
    auto *headerRow = new QHBoxLayout(_ui.header);
    headerRow->setContentsMargins(16, 0, 16, 0);
    _ui.avatar = new KarvoHeaderAvatar;
    headerRow->addWidget(_ui.avatar, 0, Qt::AlignVCenter);
    _ui.title = new QLabel(QStringLiteral("KarVo"));
    QFont titleFont(QStringLiteral("Nunito"));
    titleFont.setPixelSize(22);
    titleFont.setWeight(QFont::ExtraBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    _ui.title->setFont(titleFont);
    _ui.title->setAlignment(Qt::AlignCenter);
    headerRow->addWidget(_ui.title, 1);
    // Balances the avatar, so the title sits in the middle of the header.
    headerRow->addSpacing(2 * KarvoHeaderAvatar::radius);
    column->addWidget(_ui.header);
    connect(_ui.avatar, &KarvoHeaderAvatar::tapped, this, [this] {
        if (WideShellScope::isWideOf(this))
            return;
        if (HomeScreen *home = HomeScreen::of(this))
            home->openDrawer();
    });

    _ui.trackBar = new PlindorFeedTabBar(FeedTrack::all(), _selectedTrack,
                                         [this](const FeedTrack &track) { _selectTrack(track); });
    column->addWidget(_ui.trackBar);

    _ui.list = new LazyListView;
    _ui.list->setMaxContentWidth(ResponsiveLayout::timelineMaxWidth);
    _ui.list->setObjectName(QStringLiteral("feedList"));
    _ui.list->setEstimatedRowHeight(360);
    _ui.list->setAdapter(&_rows);
    // The task handed to the list does not wait for the new posts: _refreshPosts starts the work
    // in the background and returns, and the notice shows the progress.
    _ui.list->setRefreshHandler([this] { return _refreshPosts(); });
    connect(_ui.list, &LazyListView::loadMoreRequested, this,
            [this] { startDetached(_loadPosts(), QStringLiteral("feed load more")); });
    connect(_ui.list->verticalScrollBar(), &QScrollBar::valueChanged, this, &FeedTab::onScrolled);
    // A pull at the top is the top reached: it brings the bars back when nothing is left to scroll.
    connect(_ui.list, &LazyListView::pulledPastTop, this, [this] { onScrolled(0); });
    column->addWidget(_ui.list, 1);

    // A child of the list that is in no layout, so it lies over the posts without moving them;
    // showRefreshNotice gives it its place and size.
    _ui.refreshNotice = new QLabel(_ui.list);
    _ui.refreshNotice->setObjectName(QStringLiteral("feedRefreshNotice"));
    _ui.refreshNotice->setAlignment(Qt::AlignCenter);
    _ui.refreshNotice->hide();
}

bool FeedTab::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // The spacer is three tenths of the window's height, not the tab's: a window 900 pixels high
    // gives 270. Multiplying first keeps the integer division from giving 0.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        _rows.setSpacerHeight(window()->height() * 3 / 10);
    return handled;
}

void FeedTab::attachTo(ProviderContainer &container)
{
    _container = &container;
    _feed = container.listen(
        feedProvider, [this](const FeedState &) { showState(); }, false);
    _barVisible = container.listen(
        barVisibleProvider, [this](const bool &visible) { _ui.header->slide(visible); }, true);
    _session = container.listen(
        shellSessionProvider, [this](const ShellSession &session) { _ui.avatar->setUser(session.user); }, true);
    // In the wide layout the avatar does not open the drawer. The state is applied once by hand
    // and then followed through the signal, if there is a scope around the tab.
    const auto followWide = [this](bool wide) { _ui.avatar->setTappable(!wide); };
    followWide(WideShellScope::isWideOf(this));
    if (WideShellScope *scope = WideShellScope::of(this))
        connect(scope, &WideShellScope::wideChanged, this, followWide);
    // Fills the rows from the current state and resets the list, so later calls of showState have
    // a state to compare with.
    _rows.setState(container.read(feedProvider));
    _ui.list->reset();
}

// Tells the list what changed between the rows shown and the new state, so
// that rows keep their place and their measured height wherever they can.
void FeedTab::showState()
{
    if (!_container)
        return;
    const FeedState next = _container->read(feedProvider);
    // Copied before setState below replaces the rows' state; the comparison needs the old posts as
    // well as the new ones. Whether a footer was shown is noted for the same reason.
    const FeedState previous = _rows.state();
    const bool hadFooter = _rows.showsFooter();
    _rows.setState(next);
    const QList<Post> &before = previous.posts;
    const QList<Post> &after = next.posts;
    // With nothing to compare, or with posts of another timeline, the list starts over. A change
    // of timeline also goes back to the top, as the old offset means nothing there.
    if (before.isEmpty() || after.isEmpty() || previous.trackKey != next.trackKey) {
        _ui.list->reset();
        if (previous.trackKey != next.trackKey)
            _ui.list->setScrollOffset(0);
        return;
    }
    // Same posts in the same order: just the cards that look different are redrawn, for instance
    // after a like.
    if (before.size() == after.size() && sameIds(before, 0, after, 0, after.size())) {
        for (qsizetype i = 0; i < after.size(); ++i)
            if (shownDifferently(before.at(i), after.at(i)))
                _ui.list->notifyChanged(int(i));
    } else if (after.size() > before.size() && sameIds(before, 0, after, 0, before.size())) {
        // Posts were added at the end. Going from 20 to 35 posts reports 15 new rows from row 20
        // on, and the rows above stay untouched.
        _ui.list->notifyInserted(int(before.size()), int(after.size() - before.size()));
    } else if (after.size() == before.size() + 1 && sameIds(before, 0, after, 1, before.size())) {
        // Exactly one post was put in front: old post 0 is now post 1, and so on. Any other
        // difference, such as a removed post or a new order, falls through to the reset.
        _ui.list->notifyInserted(0, 1);
    } else {
        _ui.list->reset();
        return;
    }
    const bool hasFooter = _rows.showsFooter();
    // The footer sits right after the last post. The post rows have been reported by now, so its
    // index counts in the new list: with 35 posts it is row 35, whether it is removed, inserted or
    // redrawn.
    const int footerIndex = int(after.size());
    if (hadFooter && !hasFooter)
        _ui.list->notifyRemoved(footerIndex, 1);
    else if (!hadFooter && hasFooter)
        _ui.list->notifyInserted(footerIndex, 1);
    else if (hasFooter)
        _ui.list->notifyChanged(footerIndex);
}

void FeedTab::_selectTrack(const FeedTrack &track)
{
    if (track == _selectedTrack || !_container)
        return;
    // The bar shows the choice at once; the posts follow when the feed state arrives with the new
    // track key and showState resets the list.
    _selectedTrack = track;
    _ui.trackBar->setSelected(track);
    startDetached(_container->readNotifier(feedProvider).switchTrack(track.trackKey),
                  QStringLiteral("feed track switch"));
}

QCoro::Task<> FeedTab::_refreshPosts()
{
    if (_refreshing || !_container)
        co_return; // the running refresh stands for this one
    _refreshing = true;
    // The end reached earlier may no longer be the end after a refresh, so the mark is taken back.
    // The list has to hear whether the footer row vanished or just changed.
    if (_rows.footerStatus() == FeedTabRows::FooterStatus::noMoreData) {
        const bool hadFooter = _rows.showsFooter();
        _rows.setFooterStatus(FeedTabRows::FooterStatus::idle);
        const int footerIndex = int(_rows.state().posts.size());
        if (hadFooter && !_rows.showsFooter())
            _ui.list->notifyRemoved(footerIndex, 1);
        else if (hadFooter)
            _ui.list->notifyChanged(footerIndex);
    }
    showRefreshNotice(QStringLiteral("刷新中..."), true);
    // Not awaited, so _refreshing is still true when this coroutine ends;
    // _refreshPostsInBackground clears it.
    startDetached(_refreshPostsInBackground(QPointer<FeedTab>(this)), QStringLiteral("feed refresh"));
}

QCoro::Task<> FeedTab::_refreshPostsInBackground(QPointer<FeedTab> self)
{
    using Outcome = FeedNotifier::RefreshOutcome;
    // Starts as failed so that an exception, which is logged below, ends in the same case as a
    // refresh that reports failure.
    Outcome outcome = Outcome::failed;
    try {
        QCoro::Task<Outcome> refreshing = self->_container->readNotifier(feedProvider).refreshPosts();
        outcome = co_await std::move(refreshing);
    } catch (...) {
        writeLogLine(QStringLiteral("Feed refresh error: ") + currentExceptionText());
    }
    if (!self)
        co_return;
    // Cleared for each outcome, before any message is shown; otherwise later refreshes and loads
    // would be turned away.
    self->_refreshing = false;
    switch (outcome) {
    case Outcome::fresh:
        self->showRefreshNotice(QStringLiteral("刷新成功"), false);
        break;
    case Outcome::failed:
        self->_ui.refreshNotice->hide();
        SnackBarHost::of(self).show(SnackBarRequest{QStringLiteral("刷新失败，请重试")});
        break;
    case Outcome::skipped:
        self->_ui.refreshNotice->hide(); // the load that was running speaks for itself
        break;
    }
}

QCoro::Task<> FeedTab::_loadPosts()
{
    if (!_container)
        co_return;
    // The reference is used just for the tests before the wait; afterwards the state is read
    // again, since loading changes it.
    const FeedState &state = _container->read(feedProvider);
    if (!state.hasMore || state.isRefreshing || state.posts.isEmpty() || _refreshing)
        co_return;
    // Changing the status can make the footer row appear, which the list must be told as an
    // insertion. The index is worked out on each call because the posts grow in between: row 20
    // while loading, row 40 once 20 more have come.
    const auto setFooter = [this](FeedTabRows::FooterStatus status) {
        const bool hadFooter = _rows.showsFooter();
        _rows.setFooterStatus(status);
        const int footerIndex = int(_rows.state().posts.size());
        if (!hadFooter && _rows.showsFooter())
            _ui.list->notifyInserted(footerIndex, 1);
        else if (_rows.showsFooter())
            _ui.list->notifyChanged(footerIndex);
    };
    setFooter(FeedTabRows::FooterStatus::loading);
    QPointer<FeedTab> self(this);
    QCoro::Task<> loading = _container->readNotifier(feedProvider).loadPosts();
    co_await std::move(loading);
    if (!self || !_container)
        co_return;
    // The end mark stays until _refreshPosts takes it back.
    setFooter(_container->read(feedProvider).hasMore ? FeedTabRows::FooterStatus::idle
                                                     : FeedTabRows::FooterStatus::noMoreData);
}

// Takes the post by value: the coroutine can outlive the row whose post was passed in.
QCoro::Task<> FeedTab::_toggleLike(Post post)
{
    if (!_container)
        co_return;
    if (!_container->read(shellSessionProvider).signedIn) {
        SnackBarHost::of(this).show(
            SnackBarRequest{QStringLiteral("请先登录后再点赞"), {}, SnackBarRequest::quickDuration});
        co_return;
    }
    QPointer<FeedTab> self(this);
    QCoro::Task<std::optional<QString>> liking = _container->readNotifier(feedProvider).toggleLike(post.id);
    // A value is the message to show for a like that was not accepted; without one there is
    // nothing to report, and the card follows the feed state.
    const std::optional<QString> refused = co_await std::move(liking);
    if (self && refused)
        SnackBarHost::of(self).show(SnackBarRequest{*refused, {}, SnackBarRequest::quickDuration});
}

void FeedTab::_onNewPost()
{
    const std::optional<Post> post = newPostNotifier().value();
    if (!post || !_container)
        return;
    _container->readNotifier(feedProvider).insertNewPost(*post);
    // Empties the holder so that the post is inserted once. If this raises the signal again, the
    // test for an empty value above ends that call.
    newPostNotifier().setValue(std::nullopt);
}

void FeedTab::_onPostLikeEvent(const PostLikeEvent &event)
{
    if (!_container)
        return;
    // The event carries the resulting count and not a step, so applying it to a post that already
    // has these values changes nothing.
    _container->readNotifier(feedProvider).updatePost(event.postId, [event](const Post &post) {
        return post.copyWith({.isLiked = event.isLiked, .likeCount = event.likeCount});
    });
}

void FeedTab::_onPostViewEvent(const PostViewEvent &event)
{
    if (!_container)
        return;
    _container->readNotifier(feedProvider).updatePost(event.postId, [event](const Post &post) {
        return post.copyWith({.viewCount = event.viewCount});
    });
}

void FeedTab::_openPost(const Post &post)
{
    if (_services.openPost)
        _services.openPost(this, post);
}

void FeedTab::_openComments(const Post &post)
{
    if (_services.openComments)
        _services.openComments(this, post);
    else
        _openPost(post);
}

void FeedTab::onScrolled(int value)
{
    const int delta = value - _lastScrollValue;
    // Stored even when the movement is ignored below. If a refresh moves the list from 400 to 0
    // and the user then scrolls to 30, the step is 30 and not -370.
    _lastScrollValue = value;
    // A refresh moves the list by itself; that is no reason to hide or show the bars.
    if (!_container || _refreshing || _ui.list->isRefreshing() || _container->read(feedProvider).isRefreshing)
        return;
    handleHomeTabScroll(this, ScrollUpdate{double(value), double(delta)}, *_container);
}

void FeedTab::showRefreshNotice(const QString &text, bool keep)
{
    _ui.refreshNotice->setText(text);
    // The width is taken from the list each time the notice is shown, as no layout adjusts it;
    // raise then puts it above the rows.
    _ui.refreshNotice->setGeometry(0, 0, _ui.list->viewport()->width(), 32);
    _ui.refreshNotice->show();
    _ui.refreshNotice->raise();
    // The timer hides the notice only if it still carries the text it was started for. When a new
    // refresh begins 300 ms after a success, its own text is left standing at 600 ms. With the
    // label as context, the timer does not fire once the label is gone.
    if (!keep)
        QTimer::singleShot(refreshedNoticeMs, _ui.refreshNotice, [notice = _ui.refreshNotice, text] {
            if (notice->text() == text)
                notice->hide();
        });
}

void FeedTab::applyColours()
{
    // Runs again on a change of theme, so the colours are written into the style sheets anew each
    // time.
    paintPageBackground(this, _ui.list);
    _ui.title->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textPrimary().name()));
    _ui.refreshNotice->setStyleSheet(QStringLiteral("color: %1; background: %2; font-size: 13px;")
                                         .arg(AppColors::textSecondary().name(), AppColors::background().name()));
}
