/*
 * Pages through the posts of one topic and serves them to its list, being the list's adapter
 * itself. _posts is the shared state: loading, likes, edits, deletions and blocks change it, and a
 * shown list must then be told row by row, or render must switch the whole view. A first load and
 * a refresh go through render, while a further page that meets a shown list goes through showMore,
 * so the rows keep their place. The footer row exists exactly when footerText is not empty, which
 * count and showMore rely on.
 */
#include "screens/topics/topic_search_results_screen.h"

#include "config/theme_palette.h"
#include "models/global_search_result.h"
#include "platform/async/task_helpers.h"
#include "platform/providers/container_attachment.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/feed/post_interaction_notifier.h"
#include "screens/search/discovery_navigation.h"
#include "screens/search/tap_row.h"
#include "services/api/api_failure_message.h"
#include "services/api/api_response_reader.h"
#include "services/api/posts/search_service.h"
#include "widgets/post/post_card_row.h"
#include "widgets/states/empty_state_widget.h"
#include "widgets/states/error_state_widget.h"
#include "widgets/states/list_page_body.h"
#include "widgets/states/refresh_status_notice.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString topicSearchFailed = QStringLiteral("搜索失败");
const QString topicSearchFailedRetry = QStringLiteral("搜索失败，请重试");

QWidget *centredSpinner()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *ring = new ProgressRing;
    ring->setColor(AppColors::accent());
    column->addWidget(ring, 0, Qt::AlignCenter);
    return page;
}

} // namespace

TopicSearchResultsScreen::TopicSearchResultsScreen(QString topicName, QWidget *parent)
    : QWidget(parent), _topic(std::move(topicName)), _body(new ListPageBody)
{
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AppBar(QLatin1Char('#') + _topic));
    column->addWidget(_body, 1);
    followTheme(this, [this] {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, AppColors::background());
        setPalette(palette);
    });
    connect(&PostInteractionNotifier::instance(), &PostInteractionNotifier::onPostListChange, this,
            &TopicSearchResultsScreen::followPostListChange);
    // The container may not be at hand yet, so blocked authors are followed from a callback and
    // the first request does not wait for it. followBlockedAuthors goes through the posts already
    // held.
    attachWhenContainerReached(this, [this](ProviderContainer &container) {
        _blocked.follow(container, [this](bool unblocked) { followBlockedAuthors(unblocked); });
    });
    render();
    startDetached(_loadPosts(false), QStringLiteral("topic posts"));
}

TopicSearchResultsScreen::~TopicSearchResultsScreen()
{
    // The adapter base and the members are destroyed before the QWidget base deletes the child
    // list, so the list must let go of this object here.
    if (LazyListView *list = _body->list())
        list->setAdapter(nullptr);
}

QString TopicSearchResultsScreen::bodyKind() const
{
    return _body->kind();
}

QString TopicSearchResultsScreen::footerText() const
{
    if (!_hasMore || _posts.isEmpty())
        return {};
    return _loadMoreFailed ? QStringLiteral("加载失败，点击重试") : QStringLiteral("加载更多...");
}

QCoro::Task<> TopicSearchResultsScreen::_loadPosts(bool isRefresh)
{
    if (isRefresh) {
        _nextPage = 1;
        _hasMore = true;
    }
    QPointer<TopicSearchResultsScreen> self(this);
    bool succeeded = false;
    int shownPosts = static_cast<int>(_posts.size());
    bool footerShown = !footerText().isEmpty();
    try {
        QCoro::Task<RawApiResponse> request = SearchService::instance().globalSearch(_topic, _nextPage);
        const RawApiResponse response = co_await std::move(request);
        if (!self)
            co_return;
        // Counted again, because a deletion or a block during the wait can have shortened the
        // list; showMore needs the state just before the page goes in.
        shownPosts = static_cast<int>(_posts.size());
        footerShown = !footerText().isEmpty();
        if (!response.success || !response.data || response.data->isNull() || response.data->isUndefined()) {
            _error = apiFailureMessage(response, topicSearchFailed);
        } else {
            const QList<Post> received = ApiResponseReader::recordFrom<GlobalSearchResult>(*response.data).posts;
            QList<Post> page = received;
            _blocked.dropFrom(page);
            if (isRefresh)
                _posts = page;
            else
                _posts.append(page);
            _error.reset();
            ++_nextPage;
            // The end is judged by what the server sent, not by what is left after blocking: 10
            // received with 3 blocked adds 7 and paging goes on, while 7 received is the last
            // page. If the last page is exactly full, it takes one more request, answered with no
            // posts, to end the paging.
            if (received.size() < pageSize)
                _hasMore = false;
            succeeded = true;
        }
    } catch (...) {
        if (!self)
            co_return;
        _error = topicSearchFailedRetry;
    }
    _isLoading = false;
    // A failed first load sets this too, but with no posts there is no footer; the error view
    // shows instead, and its retry loads as a refresh, which clears the flag.
    _loadMoreFailed = !isRefresh && !succeeded;
    if (isRefresh && _notice && !_posts.isEmpty())
        _notice->finish(succeeded);
    if (!isRefresh && _body->list() && !_posts.isEmpty())
        showMore(shownPosts, footerShown);
    else
        render();
}

// A further page joins the rows in view instead of replacing them: the posts
// go in before the footer, and the footer follows what paging says now.
void TopicSearchResultsScreen::showMore(int shownPosts, bool footerShown)
{
    LazyListView *list = _body->list();
    const int posts = static_cast<int>(_posts.size());
    const bool footer = !footerText().isEmpty();
    // Works from the old numbering to the new. Say 10 posts and a footer are shown: 5 more end the
    // paging, so row 10 is removed and 5 rows go in at 10; 10 more push the footer to row 20,
    // which is then refreshed. A failed page inserts 0 rows and only changes the footer's text.
    if (footerShown && !footer)
        list->notifyRemoved(shownPosts, 1);
    list->notifyInserted(shownPosts, posts - shownPosts);
    if (footer && !footerShown)
        list->notifyInserted(posts, 1);
    else if (footer)
        list->notifyChanged(posts);
}

void TopicSearchResultsScreen::render()
{
    // Loading and error take over the view only without posts, so a refresh leaves the posts on
    // screen while it runs and when it fails.
    if (_isLoading && _posts.isEmpty()) {
        if (_body->kind() != QLatin1String("loading"))
            _body->show(centredSpinner(), QStringLiteral("loading"));
        return;
    }
    if (_error && _posts.isEmpty()) {
        _body->show(new ErrorStateWidget(*_error, [this] { retry(); }), QStringLiteral("error"));
        return;
    }
    if (_posts.isEmpty()) {
        if (_body->kind() != QLatin1String("empty"))
            _body->show(new EmptyStateWidget(QStringLiteral("assets/icons/tag.svg"), QStringLiteral("该话题下暂无帖子"),
                                             QStringLiteral("换个话题搜索试试")),
                        QStringLiteral("empty"));
        return;
    }
    // Read before showList, which makes the kind "list". The notice and the connection belong to
    // one list view, so they are made once for it and not at each render.
    const bool fresh = _body->kind() != QLatin1String("list");
    _body->showList(this, 200, [this] {
        if (_notice)
            _notice->begin();
        return _loadPosts(true);
    });
    if (fresh) {
        LazyListView *list = _body->list();
        _notice = new RefreshStatusNotice(list);
        connect(list, &LazyListView::loadMoreRequested, this, [this] {
            // After a failed page, reaching the end does not ask again by itself; a tap on the
            // footer does.
            if (!_loadMoreFailed)
                loadMore();
        });
    }
}

// An edit, a deletion or a block made anywhere: the rows in view follow, the others keep their place.
void TopicSearchResultsScreen::followPostListChange(const PostListChange &change)
{
    const PostListChange::Effect effect = change.applyTo(_posts);
    LazyListView *list = _body->list();
    if (effect.isEmpty() || !list)
        return;
    if (_posts.isEmpty()) {
        render();
        return;
    }
    for (const int index : effect.replaced)
        list->notifyChanged(index);
    // Removals are reported from the back: with 3 and 7 in removed, row 7 goes first, so 3 still
    // names its row.
    for (auto index = effect.removed.crbegin(); index != effect.removed.crend(); ++index)
        list->notifyRemoved(*index, 1);
}

// A block takes the user's rows out and hides their quoted posts at once; an
// unblock reads the topic again, which has them.
void TopicSearchResultsScreen::followBlockedAuthors(bool unblocked)
{
    LazyListView *list = _body->list();
    bool removed = false;
    // From the bottom up, so each index still names its row in the list.
    for (auto index = _posts.size() - 1; index >= 0; --index) {
        if (!_blocked.hides(_posts.at(index))) {
            if (std::optional<Post> shown = _blocked.withQuotesHidden(_posts.at(index))) {
                _posts[index] = std::move(*shown);
                if (list)
                    list->notifyChanged(int(index));
            }
            continue;
        }
        _posts.removeAt(index);
        removed = true;
        // The last post is not reported: the footer vanishes with it, and render below swaps the
        // list for another view.
        if (list && !_posts.isEmpty())
            list->notifyRemoved(int(index), 1);
    }
    if (removed && _posts.isEmpty())
        render();
    if (unblocked && !_isLoading)
        startDetached(_loadPosts(true), QStringLiteral("topic posts after unblock"));
}

void TopicSearchResultsScreen::retry()
{
    // The error view shows only without posts, so setting this flag lets render put up the
    // spinner.
    _isLoading = true;
    _error.reset();
    render();
    startDetached(_loadPosts(true), QStringLiteral("topic posts retry"));
}

void TopicSearchResultsScreen::loadMore()
{
    if (!_hasMore || _loadingMore || _isLoading)
        return;
    // Held until the page is settled, so a second signal from the list cannot request the same
    // page twice.
    _loadingMore = true;
    _loadMoreFailed = false;
    if (LazyListView *list = _body->list())
        list->notifyChanged(static_cast<int>(_posts.size()));
    QPointer<TopicSearchResultsScreen> self(this);
    // The screen is a parameter and not a capture: a parameter is copied into the coroutine's
    // frame, while captures live in the lambda, which is gone when loadMore returns.
    auto run = [](QPointer<TopicSearchResultsScreen> screen) -> QCoro::Task<> {
        if (!screen)
            co_return;
        QCoro::Task<> loading = screen->_loadPosts(false);
        co_await std::move(loading);
        if (screen)
            screen->_loadingMore = false;
    };
    startDetached(run(self), QStringLiteral("topic posts more"));
}

int TopicSearchResultsScreen::count() const
{
    return static_cast<int>(_posts.size()) + (footerText().isEmpty() ? 0 : 1);
}

int TopicSearchResultsScreen::kindOf(int index) const
{
    return index < _posts.size() ? postRow : footerRow;
}

QWidget *TopicSearchResultsScreen::createRow(int kind)
{
    if (kind == postRow)
        return new PostCardRow;
    auto *footer = new TapRow;
    auto *layout = new QHBoxLayout(footer);
    layout->setContentsMargins(16, 16, 16, 16);
    auto *text = new PlainLabel;
    text->setObjectName(QStringLiteral("footerText"));
    text->setAlignment(Qt::AlignCenter);
    setFontStyle(text, 13);
    setTextColor(text, &AppColors::textSecondary);
    layout->addWidget(text);
    footer->setOnTap([this] {
        if (_loadMoreFailed) {
            _loadMoreFailed = false;
            loadMore();
        }
    });
    return footer;
}

void TopicSearchResultsScreen::bindRow(QWidget *row, int index)
{
    if (index >= _posts.size()) {
        row->findChild<PlainLabel *>(QStringLiteral("footerText"))->setText(footerText());
        return;
    }
    const Post &post = _posts.at(index);
    QPointer<TopicSearchResultsScreen> self(this);
    PostCard::Callbacks callbacks;
    // Callbacks keep the id, not the index or the post, because rows shift as pages come and posts
    // go. A like looks the post up at the tap and toggles what is shown then.
    const qint64 postId = post.id;
    callbacks.onTap = [self, postId] {
        if (self)
            DiscoveryNavigation::openPost(self, postId);
    };
    callbacks.onLike = [self, postId] {
        if (!self)
            return;
        const auto shown = std::find_if(self->_posts.cbegin(), self->_posts.cend(),
                                        [postId](const Post &p) { return p.id == postId; });
        if (shown != self->_posts.cend())
            startDetached(self->_togglePostLike(*shown), QStringLiteral("topic like"));
    };
    static_cast<PostCardRow *>(row)->bind(post, std::move(callbacks),
                                          [self] { return self ? self->_posts : QList<Post>(); });
}

// Takes a copy of the post, since _posts may change or the screen go while the request waits.
// applyLike puts a change reported by the toggle into the row; a failure text ends in a snack bar
// if the screen is still there.
QCoro::Task<> TopicSearchResultsScreen::_togglePostLike(Post post)
{
    QPointer<TopicSearchResultsScreen> self(this);
    QCoro::Task<std::optional<QString>> toggling =
        _likes.toggle(post, QPointer<QObject>(this),
                      [self](qint64 postId, bool isLiked, qint64 delta, std::optional<bool> onlyIfLiked) {
        if (self)
            self->applyLike(postId, isLiked, delta, onlyIfLiked);
        });
    const std::optional<QString> failure = co_await std::move(toggling);
    if (self && failure)
        SnackBarHost::of(this).show(SnackBarRequest{*failure, {}, SnackBarRequest::quickDuration});
}

void TopicSearchResultsScreen::applyLike(qint64 postId, bool isLiked, qint64 delta, std::optional<bool> onlyIfLiked)
{
    const auto shown = std::find_if(_posts.begin(), _posts.end(), [postId](const Post &p) { return p.id == postId; });
    if (shown == _posts.end())
        return;
    // The change is dropped if the post no longer has the expected state: with onlyIfLiked true
    // and a post shown as not liked, nothing happens. A missing isLiked counts as not liked.
    // Below, the count stops at 0, so 0 with delta -1 stays 0.
    if (onlyIfLiked && *onlyIfLiked != shown->isLiked.value_or(false))
        return;
    *shown = shown->copyWith({.isLiked = isLiked, .likeCount = qMax<qint64>(0, shown->likeCount + delta)});
    if (LazyListView *list = _body->list())
        list->notifyChanged(static_cast<int>(shown - _posts.begin()));
}
