/*
 * Loads one post, shows it above its comments and keeps the shown copy in step with the rest of
 * the app. Loads, likes, edits, list changes and blocks hand their result to setShownPost, which
 * settles the comment count and hidden quotes, then updates the card in place or rebuilds it.
 * showBody picks the spinner, the missing text or the content from _post and _loading. Server work
 * runs in coroutines that hold a QPointer to the screen and test it after waiting, since the
 * screen can be closed meanwhile.
 */
#include "screens/post/post_detail_screen.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/providers/container_attachment.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/layout/responsive_layout.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/choice_dialog.h"
#include "platform/ui/overlays/confirm_dialog.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/comments/post_comment_counts.h"
#include "screens/post/create_post_screen.h"
#include "screens/post/plindor_detail_post_card.h"
#include "services/api/api_failure_message.h"
#include "services/api/posts/post_service.h"
#include "services/api/posts/report_service.h"
#include "services/api/posts/search_service.h"
#include "services/cache/cache_keys.h"
#include "services/cache/data_layer.h"
#include "widgets/comments/comment_input_bar.h"
#include "widgets/comments/comment_section.h"
#include "widgets/post/quote_thread_card.h"
#include "widgets/sheets/plindor_bottom_sheet.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <stdexcept>

namespace {

const QColor successGreen = QColor::fromRgb(0x2E, 0x7D, 0x32);
const QColor detailFailureRed = QColor::fromRgb(0xD3, 0x2F, 0x2F);
constexpr int standardMs = 4000;
constexpr int quickMs = 2000;

// The post of a detail answer: its "post" entry, else the answer itself; nothing on failure.
QCoro::Task<QJsonValue> fetchPost(qint64 postId)
{
    QCoro::Task<RawApiResponse> request = PostService::instance().getPost(postId);
    const RawApiResponse response = co_await std::move(request);
    // Failure becomes a null value instead of an exception; _loadData takes null as nothing
    // loaded.
    if (!response.success || !response.data)
        co_return QJsonValue();
    const QJsonValue post = response.data->toObject().value(QLatin1String("post"));
    co_return post.isUndefined() || post.isNull() ? *response.data : post;
}

// A statistic as the server sent it, or the fallback.
QString statText(const QJsonObject &data, const QString &key, qint64 fallback)
{
    const QJsonValue value = data.value(key);
    // JSON numbers arrive as doubles. With 15 digits 1234567 is written as "1234567", where the
    // default of 6 digits would give "1.23457e+06".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    if (value.isString())
        return value.toString();
    return QString::number(fallback);
}

} // namespace

// A post handed in is shown at once, without the spinner; without one the screen starts in the
// loading state. A null dataLayer means the shared instance.
PostDetailScreen::PostDetailScreen(qint64 postId, std::optional<Post> post, PostCardServices services,
                                   DataLayer *dataLayer, QWidget *parent)
    : QWidget(parent), _postId(postId), _post(std::move(post)), _services(std::move(services)),
      _dataLayer(dataLayer ? *dataLayer : DataLayer::instance())
{
    _loading = !_post.has_value();
    if (_post) {
        // The given post's count goes to the shared store first, then the count the store holds is
        // put on the shown copy, as setShownPost does for later copies.
        PostCommentCounts::instance().note(*_post);
        _post = PostCommentCounts::instance().withCount(*_post);
    }
    // The order matters: buildCard inserts into the column that buildUi makes, and showBody
    // switches between its pages.
    buildUi();
    buildCard();
    showBody();
    followTheme(this, [this] { applyColours(); });
    connect(&PostInteractionNotifier::instance(), &PostInteractionNotifier::onLikeChanged, this,
            &PostDetailScreen::_onPostLikeEvent);
    connect(&PostInteractionNotifier::instance(), &PostInteractionNotifier::onPostListChange, this,
            &PostDetailScreen::followPostListChange);
    // Comment counts can change outside this screen, so a change for this post is copied onto the
    // shown one.
    connect(&PostCommentCounts::instance(), &PostCommentCounts::changed, this, [this](qint64 postId, qint64 count) {
        if (_post && _post->id == postId)
            setShownPost(_post->copyWith({.commentCount = count}));
    });
    attachWhenContainerReached(this, [this](ProviderContainer &container) {
        _blocked.follow(container, [this](bool unblocked) { followBlockedAuthors(unblocked); });
    });
    // This runs even when a post was passed in, so the shown copy is brought up to date and the
    // visit is counted as a view.
    startLoad(true, QStringLiteral("post detail load"));
}

void PostDetailScreen::startLoad(bool countView, const QString &why)
{
    // The lambda captures nothing and takes the task by value, so the coroutine's own frame keeps
    // the task alive after startLoad has returned. It also drops the bool, which only _refresh
    // needs.
    startDetached([](QCoro::Task<bool> loading) -> QCoro::Task<> { co_await std::move(loading); }(_loadData(countView)),
                  why);
}

PostDetailScreen::~PostDetailScreen() = default;

void PostDetailScreen::buildUi()
{
    setObjectName(QStringLiteral("postDetailScreen"));
    // The background colour is set through the palette in applyColours; without auto-fill a plain
    // QWidget would not paint it.
    setAutoFillBackground(true);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *bar = new AppBar(QStringLiteral("帖子"), this);
    page->addWidget(bar);

    _ui.body = new QStackedWidget(this);
    auto *spinnerPage = new QWidget;
    auto *spinnerColumn = new QVBoxLayout(spinnerPage);
    auto *ring = new ProgressRing(spinnerPage);
    ring->setColor(AppColors::accent());
    spinnerColumn->addWidget(ring, 0, Qt::AlignCenter);
    _ui.spinner = spinnerPage;
    _ui.missing = new QLabel(QStringLiteral("帖子不存在"));
    _ui.missing->setObjectName(QStringLiteral("postMissing"));
    _ui.missing->setAlignment(Qt::AlignCenter);
    // The post and a divider head the comment list, so one scroll moves both.
    auto *header = new QWidget;
    _ui.column = new QVBoxLayout(header);
    _ui.column->setContentsMargins(0, 0, 0, 0);
    _ui.column->setSpacing(0);
    auto *divider = new QWidget(header);
    // applyColours finds this line by its object name, so the two strings must stay the same.
    divider->setObjectName(QStringLiteral("detailDivider"));
    divider->setFixedHeight(1);
    auto *dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(16, 0, 16, 0);
    dividerRow->addWidget(divider);
    _ui.column->addLayout(dividerRow);
    _ui.comments = new CommentSection(CommentSectionKey::postType, _postId);
    _ui.comments->setObjectName(QStringLiteral("postDetailContent"));
    _ui.comments->setHeader(header);
    LazyListView *list = _ui.comments->list();
    list->setMaxContentWidth(ResponsiveLayout::timelineMaxWidth);
    bar->followScrolling(list);
    _ui.body->addWidget(_ui.spinner);
    _ui.body->addWidget(_ui.missing);
    _ui.body->addWidget(_ui.comments);
    page->addWidget(_ui.body, 1);

    // The label is a child of the list and in no layout, so it can lie over the content without
    // moving it; showRefreshOutcome places it.
    _ui.refreshed = new QLabel(QStringLiteral("刷新成功"), list);
    _ui.refreshed->setObjectName(QStringLiteral("detailRefreshed"));
    _ui.refreshed->setAlignment(Qt::AlignCenter);
    _ui.refreshed->hide();
    list->setRefreshHandler([self = QPointer<PostDetailScreen>(this)]() -> QCoro::Task<> {
        // With no post shown a pull ends at once, without a message.
        if (!self || !self->_post)
            co_return;
        QCoro::Task<bool> refreshing = self->_refresh();
        const bool fresh = co_await std::move(refreshing);
        if (self)
            self->showRefreshOutcome(fresh);
    });

    _ui.scrolling = new QVariantAnimation(this);
    _ui.scrolling->setDuration(300);
    _ui.scrolling->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step moves the list itself; _scrollToComments sets the start and end values.
    connect(_ui.scrolling, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { _ui.comments->list()->setScrollOffset(value.toLongLong()); });
}

QWidget *PostDetailScreen::currentBody() const
{
    return _ui.body->currentWidget();
}

void PostDetailScreen::showBody()
{
    // A post that is already there wins over both other states, so a reload never brings the
    // spinner back and a failed one never shows the missing text over it.
    if (_post)
        _ui.body->setCurrentWidget(_ui.comments);
    else
        _ui.body->setCurrentWidget(_loading ? _ui.spinner : static_cast<QWidget *>(_ui.missing));
}

void PostDetailScreen::buildCard()
{
    // At most one of the two cards exists: the thread card for a post that quotes another, the
    // detail card otherwise. Both are cleared because an edit or a reload may switch the kind.
    for (QWidget *old : {static_cast<QWidget *>(_ui.detailCard), static_cast<QWidget *>(_ui.threadCard)}) {
        if (!old)
            continue;
        // The old card may be inside its own click: it goes on the next turn.
        old->hide();
        _ui.column->removeWidget(old);
        old->deleteLater();
    }
    _ui.detailCard = nullptr;
    _ui.threadCard = nullptr;
    if (!_post)
        return;
    // The callbacks below are stored in the card and start work that may outlast this screen, so
    // they hold a QPointer and test it instead of capturing this.
    QPointer<PostDetailScreen> self(this);
    if (_post->quotedPostId) {
        QuoteThreadCard::Callbacks callbacks;
        // The tapped post is the one already open, so the tap does nothing.
        callbacks.onTap = [] {};
        callbacks.onLike = [self] {
            if (self)
                startDetached(self->_toggleLike(), QStringLiteral("post detail like"));
        };
        callbacks.onCommentTap = [self] {
            if (self)
                self->_scrollToComments();
        };
        _ui.threadCard = new QuoteThreadCard(*_post, std::move(callbacks), {}, _services, QMargins(16, 16, 16, 0));
        // Index 0 puts the card above the divider row that buildUi added. The layout also makes
        // the header the card's parent, which is why none is passed to it.
        _ui.column->insertWidget(0, _ui.threadCard);
        return;
    }
    PlindorDetailPostCard::Actions actions;
    // The author is read from _post at the time of the click, not when the card was built, so it
    // follows later updates made in place.
    actions.onAuthor = [self] {
        if (self && self->_post && self->_post->author && self->_services.openUserProfile)
            self->_services.openUserProfile(self, *self->_post->author);
    };
    actions.onMore = [self] {
        if (self)
            startDetached(self->_showMoreMenu(), QStringLiteral("post detail menu"));
    };
    actions.onTopic = [self](const QString &topic) {
        if (self && self->_services.openTopic)
            self->_services.openTopic(self, topic);
    };
    actions.onMention = [self](const QString &name) {
        if (self)
            startDetached(self->_searchAndNavigateToUser(name), QStringLiteral("mention search"));
    };
    actions.bar.onComment = [self] {
        if (self)
            self->_scrollToComments();
    };
    actions.bar.onLike = [self] {
        if (self)
            startDetached(self->_toggleLike(), QStringLiteral("post detail like"));
    };
    actions.bar.onViews = [self] {
        if (self)
            startDetached(self->_showPostStatsDetail(), QStringLiteral("post statistics"));
    };
    actions.bar.onRepost = [self] {
        if (self && self->_post && self->_services.repost)
            self->_services.repost(self, *self->_post);
    };
    actions.bar.onShare = [self] {
        if (self && self->_post && self->_services.share)
            self->_services.share(self, *self->_post);
    };
    _ui.detailCard = new PlindorDetailPostCard(*_post, std::move(actions));
    _ui.column->insertWidget(0, _ui.detailCard);
}

void PostDetailScreen::setShownPost(Post post)
{
    // Whatever copy comes in, the comment count is taken from the shared store and quotes of
    // blocked authors are hidden before anything is compared or drawn.
    post = PostCommentCounts::instance().withCount(post);
    if (std::optional<Post> shown = _blocked.withQuotesHidden(post))
        post = std::move(*shown);
    // True when only counts or the like state can differ, so the card, with its video player,
    // stays as it is. For example, going from 5 to 6 likes calls setCounts, while changed text
    // builds a new card. A post with a quote is rebuilt each time, as setCounts exists only on the
    // detail card. The test must come before _post is overwritten, and comparing has_value first
    // keeps _post->author from being read when empty.
    const bool sameLook = _post && _ui.detailCard && _post->id == post.id && _post->content == post.content
                          && _post->images == post.images && _post->videoUrl == post.videoUrl && !post.quotedPostId
                          && _post->author.has_value() == post.author.has_value()
                          && (!post.author || _post->author->hasSameFace(*post.author));
    _post = std::move(post);
    if (sameLook)
        _ui.detailCard->setCounts(*_post);
    else
        buildCard();
    showBody();
}

// Answers true only when both the post and the comments came back fresh. A post served from a kept
// copy counts as a failed refresh.
QCoro::Task<bool> PostDetailScreen::_refresh()
{
    QPointer<PostDetailScreen> self(this);
    // A refresh asks the server, never the copy kept from the last load.
    PostService::instance().invalidatePostReads(_postId);
    QCoro::Task<> forgetting = _dataLayer.invalidate(CacheKeys::postDetail(_postId));
    // Waited for before _loadData starts, as its query could otherwise still find the old copy.
    co_await std::move(forgetting);
    if (!self)
        co_return false;
    // A QCoro task starts running when it is called, so the comments and the post load side by
    // side and the waits below only collect the results.
    QCoro::Task<bool> comments = _ui.comments->refresh();
    QCoro::Task<bool> loading = _loadData(true);
    const bool postFresh = co_await std::move(loading);
    const bool commentsFresh = co_await std::move(comments);
    co_return self &&postFresh &&commentsFresh;
}

void PostDetailScreen::showRefreshOutcome(bool fresh)
{
    if (!fresh) {
        showSnackBar(QStringLiteral("刷新失败，请重试"), quickMs);
        return;
    }
    // Sized anew each time because the list may have been resized since: a strip as wide as the
    // viewport, 32 pixels high, at the top.
    _ui.refreshed->setGeometry(0, 0, _ui.comments->list()->viewport()->width(), 32);
    _ui.refreshed->show();
    _ui.refreshed->raise();
    // The label is the timer's context object, so nothing fires if it is destroyed within the 600
    // ms.
    QTimer::singleShot(600, _ui.refreshed, &QWidget::hide);
}

// Answers whether the post came from the server. Errors are logged and not passed on, so callers
// see them as false. With countView the view is recorded as well, after the post is on screen.
QCoro::Task<bool> PostDetailScreen::_loadData(bool countView)
{
    QPointer<PostDetailScreen> self(this);
    // Copied into a local so that the fetch lambda captures the number and not the screen.
    const qint64 postId = _postId;
    bool fresh = false;
    try {
        QCoro::Task<QueryResult> querying =
            _dataLayer.query(CacheKeys::postDetail(postId), [postId] { return fetchPost(postId); });
        const QueryResult result = co_await std::move(querying);
        if (!self)
            co_return false;
        if (!result.data.isNull() && !result.data.isUndefined()) {
            // Thrown to reach the outer catch, so an answer of the wrong shape is logged and
            // handled like any failed load.
            if (!result.data.isObject())
                throw std::runtime_error("post detail is not an object");
            _loaded = true;
            const Post loaded = Post::fromJson(result.data.toObject());
            // The query may answer from a kept copy. Only a remote answer is passed to record; a
            // kept one goes to note. Either call must come before setShownPost, which reads the
            // count back from the store.
            fresh = result.source == CacheSource::remote;
            if (fresh)
                PostCommentCounts::instance().record(loaded.id, loaded.commentCount);
            else
                PostCommentCounts::instance().note(loaded);
            setShownPost(loaded);
            if (!countView)
                co_return fresh;
            // A separate try, so that a view that fails to be recorded is logged without undoing
            // the load that already succeeded.
            try {
                QCoro::Task<RawApiResponse> viewing = PostService::instance().recordView(postId);
                const RawApiResponse recorded = co_await std::move(viewing);
                if (self && recorded.success && _post) {
                    // Only after the server accepted the view is it added here, so 41 views become
                    // 42, and the same number is sent to the other listeners.
                    const qint64 views = _post->viewCount + 1;
                    setShownPost(_post->copyWith({.viewCount = views}));
                    PostInteractionNotifier::instance().notifyViewChanged(postId, views);
                }
            } catch (...) {
                writeLogLine(QStringLiteral("Record view error: ") + currentExceptionText());
            }
        }
    } catch (...) {
        writeLogLine(QStringLiteral("PostDetail load error: ") + currentExceptionText());
    }
    // Reached with _loaded unset when nothing has ever been loaded. The spinner then gives way to
    // the missing text, unless a post was passed in, which stays on screen.
    if (self && !_loaded) {
        _loading = false;
        showBody();
    }
    co_return fresh;
}

// Sets the like state and moves the count by delta, never below 0. With onlyIfLiked given, the
// change is made only while the post still shows that state.
void PostDetailScreen::applyLike(qint64 postId, bool liked, qint64 delta, std::optional<bool> onlyIfLiked)
{
    if (!_post || _post->id != postId)
        return;
    if (onlyIfLiked && _post->isLiked.value_or(false) != *onlyIfLiked)
        return;
    setShownPost(_post->copyWith({.isLiked = liked, .likeCount = qMax<qint64>(0, _post->likeCount + delta)}));
}

QCoro::Task<> PostDetailScreen::_toggleLike()
{
    // _liking lets one request run at a time; a second tap before the answer is ignored.
    if (!_post || _liking)
        co_return;
    if (!_services.signedInUserId || !_services.signedInUserId(this)) {
        showSnackBar(QStringLiteral("请先登录后再点赞"), quickMs);
        co_return;
    }
    _liking = true;
    const qint64 postId = _post->id;
    const bool wasLiked = _post->isLiked.value_or(false);
    const qint64 delta = wasLiked ? -1 : 1;
    // The change is shown before the request is sent: a post with 5 likes that is not liked
    // becomes liked with 6.
    applyLike(postId, !wasLiked, delta, std::nullopt);
    QPointer<PostDetailScreen> self(this);
    std::optional<RawApiResponse> reply;
    try {
        QCoro::Task<RawApiResponse> sending =
            wasLiked ? PostService::instance().unlikePost(postId) : PostService::instance().likePost(postId);
        reply = co_await std::move(sending);
    } catch (...) {
        reply.reset();
    }
    // Tested before _liking is reset, because that member is gone once the screen is.
    if (!self)
        co_return;
    _liking = false;
    if (reply && reply->success) {
        PostInteractionNotifier::instance().notifyLikeChanged(postId, !wasLiked, _post ? _post->likeCount : 0);
        // A refresh within the cache's lifetime must not bring the old like state back.
        PostService::instance().invalidatePostReads(postId);
        startDetached(_dataLayer.invalidate(CacheKeys::postDetail(postId)), QStringLiteral("post detail invalidate"));
        co_return;
    }
    // The undo: the example above goes back from 6 to 5, but only if the post still shows as
    // liked. If an event or a reload has set another state meanwhile, that state is kept.
    applyLike(postId, wasLiked, -delta, !wasLiked);
    showSnackBar(reply ? apiFailureMessage(*reply, QStringLiteral("操作失败，请重试"))
                       : QStringLiteral("操作失败，请重试"),
                 quickMs);
}

void PostDetailScreen::_onPostLikeEvent(const PostLikeEvent &event)
{
    if (event.postId != _postId || !_post)
        return;
    // The event carries the final state and count, not a difference, so applying the same one
    // twice changes nothing.
    setShownPost(_post->copyWith({.isLiked = event.isLiked, .likeCount = event.likeCount}));
}

void PostDetailScreen::followPostListChange(const PostListChange &change)
{
    // A removal is not followed here: _deletePost closes this screen itself, and constFirst below
    // needs the list to keep its entry.
    if (!_post || change.removes())
        return;
    // The change works on lists, so the post is wrapped in a list of one. An empty result means
    // the change did not touch it, and the card is left alone.
    QList<Post> shown{*_post};
    if (!change.applyTo(shown).isEmpty())
        setShownPost(shown.constFirst());
}

// A block hides the blocked user's quoted post at once; an unblock loads the
// post again, which has it.
void PostDetailScreen::followBlockedAuthors(bool unblocked)
{
    if (std::optional<Post> shown = _post ? _blocked.withQuotesHidden(*_post) : std::nullopt)
        setShownPost(std::move(*shown));
    // Loaded with countView false, so unblocking someone does not count as another view.
    if (unblocked)
        startLoad(false, QStringLiteral("post detail load after unblock"));
}

QCoro::Task<> PostDetailScreen::_showMoreMenu()
{
    if (!_post)
        co_return;
    const std::optional<qint64> me = _services.signedInUserId ? _services.signedInUserId(this) : std::nullopt;
    QList<PlindorSheetOption<QString>> options;
    // Edit and delete are offered only on the user's own post; report is offered to everyone,
    // signed in or not.
    if (me && *me == _post->userId) {
        options.append(
            {QStringLiteral("assets/icons/edit_outlined.svg"), QStringLiteral("编辑"), QStringLiteral("edit")});
        options.append({QStringLiteral("assets/icons/delete_outline.svg"), QStringLiteral("删除"),
                        QStringLiteral("delete"), true});
    }
    options.append(
        {QStringLiteral("assets/icons/flag_outlined.svg"), QStringLiteral("举报"), QStringLiteral("report")});
    QPointer<PostDetailScreen> self(this);
    auto choosing = PlindorBottomSheet::show<QString>(this, options);
    const std::optional<QString> chosen = co_await std::move(choosing);
    if (!chosen || !self)
        co_return;
    // Each branch calls its coroutine only when chosen. Any value other than edit and delete ends
    // in a report, so a new menu entry needs its own branch here.
    QCoro::Task<> step = *chosen == QStringLiteral("edit")     ? _editPost()
                         : *chosen == QStringLiteral("delete") ? _deletePost()
                                                               : _reportPost();
    co_await std::move(step);
}

QCoro::Task<> PostDetailScreen::_editPost()
{
    if (!_post)
        co_return;
    QPointer<PostDetailScreen> self(this);
    auto editing = CreatePostScreen::editOwnPost(this, *_post, _dataLayer);
    const std::optional<Post> edited = co_await std::move(editing);
    // Nothing comes back when the composer was closed without saving, and the shown post then
    // stays as it is.
    if (self && edited)
        setShownPost(*edited);
}

QCoro::Task<> PostDetailScreen::_deletePost()
{
    QPointer<PostDetailScreen> self(this);
    auto asking = ConfirmDialog::ask(this, ConfirmOptions{QStringLiteral("删除帖子"),
                                                          QStringLiteral("确定要删除这条帖子吗？此操作不可撤销"),
                                                          QStringLiteral("删除"), QStringLiteral("取消"), true});
    const bool confirmed = co_await std::move(asking);
    // The dialog can outlast the screen, so a confirmation alone is not enough to go on.
    if (!confirmed || !self)
        co_return;
    try {
        QCoro::Task<RawApiResponse> deleting = PostService::instance().deletePost(_postId);
        const RawApiResponse reply = co_await std::move(deleting);
        if (!self)
            co_return;
        if (!reply.success) {
            showSnackBar(apiFailureMessage(reply, QStringLiteral("删除失败，请重试")), standardMs, detailFailureRed);
            co_return;
        }
        showSnackBar(QStringLiteral("帖子已删除"), standardMs, successGreen);
        // The kept copy is dropped, so opening the post again does not find it there. This and the
        // notice to the lists come before pop, while the screen is still on its navigator.
        startDetached(_dataLayer.invalidate(CacheKeys::postDetail(_postId)), QStringLiteral("post detail invalidate"));
        PostInteractionNotifier::instance().notifyPostDeleted(_postId);
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    } catch (...) {
        if (self)
            showSnackBar(QStringLiteral("删除失败，请重试"), standardMs, detailFailureRed);
    }
}

QCoro::Task<> PostDetailScreen::_reportPost()
{
    QPointer<PostDetailScreen> self(this);
    auto choosing =
        ChoiceDialog::choose(this, QStringLiteral("举报帖子"),
                             {QStringLiteral("垃圾信息"), QStringLiteral("骚扰"), QStringLiteral("仇恨言论"),
                              QStringLiteral("暴力内容"), QStringLiteral("其他")});
    const std::optional<QString> reason = co_await std::move(choosing);
    if (!reason || !self)
        co_return;
    try {
        // The label the user picked is itself sent as the reason, so rewording an entry above also
        // changes what the server receives.
        QCoro::Task<RawApiResponse> reporting = ReportService::instance().reportPost(_postId, *reason);
        const RawApiResponse reply = co_await std::move(reporting);
        if (!self)
            co_return;
        if (reply.success)
            showSnackBar(QStringLiteral("举报已提交"), standardMs, successGreen);
        else
            showSnackBar(apiFailureMessage(reply, QStringLiteral("举报失败，请重试")), standardMs, detailFailureRed);
    } catch (...) {
        if (self)
            showSnackBar(QStringLiteral("举报失败，请重试"), standardMs, detailFailureRed);
    }
}

QCoro::Task<> PostDetailScreen::_showPostStatsDetail()
{
    QPointer<PostDetailScreen> self(this);
    std::optional<QJsonObject> data;
    try {
        QCoro::Task<RawApiResponse> loading = PostService::instance().getPostStats(_postId);
        const RawApiResponse reply = co_await std::move(loading);
        // A refused request, a body that is not an object and an exception all leave data empty
        // and end in the same message.
        if (reply.success && reply.data && reply.data->isObject())
            data = reply.data->toObject();
    } catch (...) {
        data.reset();
    }
    if (!self)
        co_return;
    if (!data) {
        showSnackBar(QStringLiteral("获取统计失败"), quickMs);
        co_return;
    }
    const qint64 likes = _post ? _post->likeCount : 0;
    const qint64 comments = _post ? _post->commentCount : 0;
    // A figure missing from the answer is filled in: likes and comments from the shown post, views
    // with 0.
    auto showing =
        ChoiceDialog::inform(this, QStringLiteral("帖子统计"),
                             {QStringLiteral("浏览量: ") + statText(*data, QStringLiteral("views"), 0),
                              QStringLiteral("点赞数: ") + statText(*data, QStringLiteral("likes"), likes),
                              QStringLiteral("评论数: ") + statText(*data, QStringLiteral("comments"), comments)},
                             QStringLiteral("关闭"));
    co_await std::move(showing);
}

// The name is taken by value because the coroutine still compares it after the search has
// returned, when the caller's string may be gone. Failures are only logged, with no message to the
// user.
QCoro::Task<> PostDetailScreen::_searchAndNavigateToUser(QString name)
{
    QPointer<PostDetailScreen> self(this);
    try {
        QCoro::Task<RawApiResponse> searching = SearchService::instance().searchUsers(name);
        const RawApiResponse reply = co_await std::move(searching);
        if (!self || !reply.success || !reply.data)
            co_return;
        QJsonArray candidates;
        // Three shapes are accepted: a bare array, an object with "users", or one with "items".
        // Anything else gives an empty array and opens nothing.
        if (reply.data->isArray()) {
            candidates = reply.data->toArray();
        } else {
            const QJsonObject map = reply.data->toObject();
            candidates = map.value(QLatin1String("users")).isArray() ? map.value(QLatin1String("users")).toArray()
                                                                     : map.value(QLatin1String("items")).toArray();
        }
        QJsonObject chosen;
        for (const QJsonValue &candidate : std::as_const(candidates)) {
            const QJsonObject user = candidate.toObject();
            // Case is ignored, and going through QVariant lets a user name sent as a number match
            // too.
            if (user.value(QLatin1String("username")).toVariant().toString().toLower() == name.toLower()) {
                chosen = user;
                break;
            }
        }
        // Without an exact match the first result is opened. For "Anna", the results "annabel" and
        // "anna" open the second, while "annabel" alone opens that one.
        if (chosen.isEmpty() && !candidates.isEmpty())
            chosen = candidates.first().toObject();
        if (chosen.isEmpty() || !_services.openUserProfile)
            co_return;
        _services.openUserProfile(this, User::fromJson(chosen));
    } catch (...) {
        writeLogLine(QStringLiteral("Search user error: ") + currentExceptionText());
    }
}

void PostDetailScreen::focusCommentFieldOnArrival()
{
    // The field is handed to the navigator as the initial focus instead of being focused directly
    // here.
    Navigator::setInitialFocus(_ui.comments->inputBar()->field());
}

void PostDetailScreen::_scrollToComments()
{
    // The comment button is where a comment starts: what is typed next is the comment.
    _ui.comments->inputBar()->field()->setFocus(Qt::OtherFocusReason);
    LazyListView *list = _ui.comments->list();
    if (!list->isVisible())
        return;
    // A second tap can come while the list is still moving, so the running animation is stopped
    // and a new one starts from the current offset.
    _ui.scrolling->stop();
    _ui.scrolling->setStartValue(list->scrollOffset());
    _ui.scrolling->setEndValue(list->maxScrollOffset());
    _ui.scrolling->start();
}

void PostDetailScreen::showSnackBar(const QString &text, int ms, QColor background)
{
    SnackBarHost::of(this).show(SnackBarRequest{text, background, std::chrono::milliseconds(ms)});
}

void PostDetailScreen::applyColours()
{
    // The palette is copied, changed and set again, so its other roles stay as they were. The
    // refresh label below reuses the window colour, which makes it cover the content under it in
    // the page's own colour.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::isDark() ? QColor(Qt::black) : QColor(Qt::white));
    setPalette(palette);
    _ui.missing->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textSecondary().name()));
    _ui.refreshed->setStyleSheet(QStringLiteral("color: %1; background: %2; font-size: 13px;")
                                     .arg(AppColors::accent().name(), palette.color(QPalette::Window).name()));
    if (QWidget *divider = findChild<QWidget *>(QStringLiteral("detailDivider")))
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::borderDivider().name()));
}
