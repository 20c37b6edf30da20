/*
 * Turns a list of posts into vertically paged pages and connects their buttons to the server. The
 * author, like and comment callbacks look up the post's live copy in _postStates when they run,
 * and changes go back through replacePost, which updates that map and the built pages. Likes,
 * views and mention searches run as detached coroutines that hold the viewer through a QPointer,
 * since it can be closed before the answer comes. A like is shown before its request and undone on
 * failure, while a view is added only after the server accepted it.
 */
#include "widgets/media/enhanced_media_viewer.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/lists/page_view.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "providers/comments/post_comment_counts.h"
#include "providers/feed/post_interaction_notifier.h"
#include "routes/auth_session_check.h"
#include "services/api/api_failure_message.h"
#include "services/api/posts/post_service.h"
#include "services/api/posts/search_service.h"
#include "widgets/comments/comment_section.h"
#include "widgets/media/enhanced_media_post_page.h"
#include "widgets/media/viewer_counter_plate.h"

#include <QFrame>
#include <QJsonArray>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Shown when a like request throws, and handed to apiFailureMessage for a refused one.
const QString likeFallback = QStringLiteral("操作失败，请重试");
constexpr int counterPixelSize = 12;

// The users of a search answer: the data itself when it is a list, else its
// "users" or "items" list.
QJsonArray candidatesOf(const RawApiResponse &answer)
{
    // A failed answer gives an empty list, so findUser treats it like a search without matches.
    if (!answer.success || !answer.data)
        return {};
    if (answer.data->isArray())
        return answer.data->toArray();
    if (!answer.data->isObject())
        return {};
    const QJsonObject data = answer.data->toObject();
    // The presence of the key decides: a "users" value that is not a list yields an empty array,
    // and "items" is not tried.
    if (data.contains(QStringLiteral("users")))
        return data.value(QStringLiteral("users")).toArray();
    return data.value(QStringLiteral("items")).toArray();
}

// The comment sheet's content: title, divider and the post's comments.
QWidget *commentPanel(qint64 postId)
{
    // The widgets below are made without a parent; adding them to this layout makes them children
    // of the panel.
    auto *panel = new QWidget;
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *title = new PlainLabel(QStringLiteral("评论"));
    setFontStyle(title, 16, QFont::DemiBold);
    setTextColor(title, &AppColors::textPrimary);
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::borderDivider().name()));
    column->addWidget(divider);
    // Only this row has a stretch factor, so the comments take the height the title and divider
    // leave.
    column->addWidget(new CommentSection(CommentSectionKey::postType, postId), 1);
    return panel;
}

} // namespace

EnhancedImageViewerScreen::EnhancedImageViewerScreen(QList<PostMediaItem> items, int initialPostIndex,
                                                     int initialMediaIndex, QWidget *parent)
    : FullScreenViewer(parent), _items(std::move(items))
{
    if (_items.isEmpty()) {
        closeSoon();
        return;
    }
    _currentPostIndex = qBound(0, initialPostIndex, int(_items.size()) - 1);
    const int pictures = int(MediaViewer::resolveAll(_items.at(_currentPostIndex).mediaUrls).size());
    // Without pictures the upper bound would be -1, so qMax keeps it at 0. With 3 pictures a
    // requested index of 5 becomes 2.
    _currentMediaIndex = qBound(0, initialMediaIndex, qMax(0, pictures - 1));
    for (const PostMediaItem &item : std::as_const(_items)) {
        PostCommentCounts::instance().note(item.post);
        // Keyed by post id, so a post listed twice has one live copy for both of its pages.
        _postStates.insert(item.post.id, PostCommentCounts::instance().withCount(item.post));
    }
    connect(&PostCommentCounts::instance(), &PostCommentCounts::changed, this,
            &EnhancedImageViewerScreen::setCommentCount);

    _postPageController = new PageView(Qt::Vertical, this);
    _postPageController->setWheelPaging(true);
    // buildPostPage reads the live copies and both current indices, so they have to be set before
    // the pages are.
    _postPageController->setPages(
        int(_items.size()), [this](int index) { return buildPostPage(index); }, _currentPostIndex);
    connect(_postPageController, &PageView::pageChanged, this, &EnhancedImageViewerScreen::_onPostPageChanged);
    _counter = new ViewerCounterPlate({counterPixelSize, false, 12, 10, 4}, this);
    updateCounter();
    // The first post counts as viewed once the viewer is on screen.
    QTimer::singleShot(0, this, [this] { _recordViewIfNeeded(shownPost(_currentPostIndex)); });
}

void EnhancedImageViewerScreen::show(QWidget *context, const QList<PostMediaItem> &items, int initialPostIndex,
                                     int initialMediaIndex)
{
    if (items.isEmpty())
        return;
    // The factory captures the list by value and so does not depend on the caller's list staying
    // alive.
    MediaViewer::pushViewer(context, [items, initialPostIndex, initialMediaIndex] {
        return new EnhancedImageViewerScreen(items, initialPostIndex, initialMediaIndex);
    });
}

std::optional<Post> EnhancedImageViewerScreen::postState(qint64 postId) const
{
    if (const auto found = _postStates.constFind(postId); found != _postStates.cend())
        return *found;
    return std::nullopt;
}

EnhancedMediaPostPage *EnhancedImageViewerScreen::pageAt(int index) const
{
    return _postPageController ? qobject_cast<EnhancedMediaPostPage *>(_postPageController->pageWidget(index))
                               : nullptr;
}

Post EnhancedImageViewerScreen::shownPost(int index) const
{
    const Post &own = _items.at(index).post;
    // The live copy wins over the post as it was passed in, so a page built late still shows
    // earlier likes and counts.
    return _postStates.value(own.id, own);
}

EnhancedMediaPostPage *EnhancedImageViewerScreen::buildPostPage(int index)
{
    // Filled on the first build only: the current post starts at the requested picture, the others
    // at 0. A page built again opens at the picture last reported for it.
    if (!_mediaControllers.contains(index))
        _mediaControllers.insert(index, index == _currentPostIndex ? _currentMediaIndex : 0);
    EnhancedMediaPostPage::Actions actions;
    actions.mediaPageChanged = [this, index](int picture) {
        _mediaControllers.insert(index, picture);
        // A page remembers its own picture in any case, but only the post on screen may change the
        // counter.
        if (index == _currentPostIndex)
            _onMediaPageChanged(picture);
    };
    actions.openAuthor = [this, index] {
        if (const std::optional<User> author = shownPost(index).author)
            _navigateToUser(*author);
    };
    // The post is looked up at the click, not captured here, because its like state and counts
    // change after the page is built.
    actions.like = [this, index] { _toggleLike(shownPost(index)); };
    actions.openComments = [this, index] { _openComments(shownPost(index)); };
    actions.openTopic = [this](const QString &topic) { _navigateToTopic(topic); };
    actions.openMention = [this](const QString &name) { _navigateToProfileByUsername(name); };
    return new EnhancedMediaPostPage(shownPost(index), MediaViewer::resolveAll(_items.at(index).mediaUrls),
                                     _mediaControllers.value(index), std::move(actions));
}

// Back on a post seen before, the counter follows the picture that post still shows.
void EnhancedImageViewerScreen::_onPostPageChanged(int index)
{
    // Both indices must be set first: updateCounter and focusContent read them to find the post
    // and its picture.
    _currentPostIndex = index;
    _currentMediaIndex = _mediaControllers.value(index, 0);
    updateCounter();
    focusContent();
    _recordViewIfNeeded(shownPost(index));
}

void EnhancedImageViewerScreen::_onMediaPageChanged(int index)
{
    _currentMediaIndex = index;
    updateCounter();
}

void EnhancedImageViewerScreen::updateCounter()
{
    const int pictures = int(MediaViewer::resolveAll(_items.at(_currentPostIndex).mediaUrls).size());
    _counter->setVisible(pictures >= 2);
    // The index counts from 0 and the plate from 1: the first of 3 pictures is passed as 1 and 3.
    _counter->setCount(_currentMediaIndex + 1, pictures);
    // The plate hangs from the right edge, so a change in its width means placing it again.
    layoutContent();
}

// Left and right go to the pictures of the post shown, up and down on to the posts.
void EnhancedImageViewerScreen::focusContent()
{
    EnhancedMediaPostPage *page = pageAt(_currentPostIndex);
    if (page && page->pictures())
        page->pictures()->setFocus();
    else
        _postPageController->setFocus();
}

void EnhancedImageViewerScreen::layoutContent()
{
    // Both widgets are null when the viewer was built with an empty list, and a resize can still
    // arrive before it closes.
    if (_postPageController)
        _postPageController->setGeometry(rect());
    if (_counter) {
        _counter->adjustSize();
        // Centres the plate in a 36-pixel strip that starts at the margin. In a viewer 800 wide, a
        // plate of 40 by 20 lands at x = 800 - 12 - 40 = 748 and y = 12 + 8 = 20.
        _counter->move(width() - margin - _counter->width(), margin + (36 - _counter->height()) / 2);
        _counter->raise();
    }
}

void EnhancedImageViewerScreen::_navigateToUser(const User &user)
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushNamed(QStringLiteral("/profile/") + QString::number(user.id), QVariant::fromValue(user));
}

void EnhancedImageViewerScreen::_navigateToTopic(const QString &topic)
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushNamed(QStringLiteral("/topics/") + topic);
}

bool EnhancedImageViewerScreen::isSignedIn() const
{
    // A check set from outside replaces the session lookup. Without one, a viewer with no provider
    // container counts as signed out.
    if (_signedIn)
        return _signedIn();
    ProviderContainer *container = ProviderContainer::of(this);
    return container && authSessionCheck(*container)();
}

void EnhancedImageViewerScreen::showNotice(const QString &text)
{
    SnackBarHost::of(this).show(SnackBarRequest{text, {}, SnackBarRequest::quickDuration});
}

void EnhancedImageViewerScreen::replacePost(const Post &post)
{
    _postStates.insert(post.id, post);
    // Goes through the whole list because a post can be listed more than once. Pages not built yet
    // are skipped; they read the new copy when they are built.
    for (int index = 0; index < _items.size(); ++index)
        if (_items.at(index).post.id == post.id)
            if (EnhancedMediaPostPage *page = pageAt(index))
                page->setPost(post);
}

void EnhancedImageViewerScreen::applyLikeState(qint64 postId, bool isLiked, qint64 likeCount,
                                               std::optional<bool> onlyIfLiked)
{
    const std::optional<Post> entry = postState(postId);
    if (!entry)
        return;
    // Lets an undo step back when the flag has changed since. A post with an unknown like state
    // counts as not liked.
    if (onlyIfLiked && *onlyIfLiked != entry->isLiked.value_or(false))
        return;
    replacePost(entry->copyWith({.isLiked = isLiked, .likeCount = qMax<qint64>(0, likeCount)}));
}

void EnhancedImageViewerScreen::_toggleLike(const Post &post)
{
    if (_likeInFlight)
        return;
    if (!isSignedIn()) {
        showNotice(QStringLiteral("请先登录后再点赞"));
        return;
    }
    // Blocks further taps, on other posts too, until sendLike clears it.
    _likeInFlight = true;
    const Post current = postState(post.id).value_or(post);
    const bool wasLiked = current.isLiked.value_or(false);
    // A like on 10 shows 11 and an unlike shows 9; an unlike on 0 stays at 0 instead of going
    // negative.
    const qint64 optimistic = qMax<qint64>(0, current.likeCount + (wasLiked ? -1 : 1));
    applyLikeState(post.id, !wasLiked, optimistic, std::nullopt);
    startDetached(sendLike(this, post.id, wasLiked, current.likeCount, optimistic), QStringLiteral("like"));
}

// A refusal puts back the flag and the count the post showed before the tap,
// but only while the post still shows this change.
QCoro::Task<> EnhancedImageViewerScreen::sendLike(QPointer<EnhancedImageViewerScreen> self, qint64 postId,
                                                  bool wasLiked, qint64 countBefore, qint64 optimisticCount)
{
    // Carries the outcome out of the try block, so a refusal and an exception are undone in the
    // same place.
    std::optional<QString> failure;
    try {
        QCoro::Task<RawApiResponse> request =
            wasLiked ? PostService::instance().unlikePost(postId) : PostService::instance().likePost(postId);
        const RawApiResponse answer = co_await std::move(request);
        if (!answer.success) {
            failure = apiFailureMessage(answer, likeFallback);
        } else {
            // The live count is read after the answer, so changes made while waiting are included.
            // With the viewer gone, the count worked out at the tap is sent instead, and the rest
            // of the client still hears of the like.
            const qint64 count = self ? self->postState(postId).value_or(Post{}).likeCount : optimisticCount;
            PostInteractionNotifier::instance().notifyLikeChanged(postId, !wasLiked, count);
        }
    } catch (...) {
        failure = likeFallback;
    }
    if (!self)
        co_return;
    if (failure) {
        // After a failed like on a count of 10 this restores "not liked" and 10, provided the post
        // is still marked as liked.
        self->applyLikeState(postId, wasLiked, countBefore, !wasLiked);
        self->showNotice(*failure);
    }
    // Reached after success and failure alike; if it stayed set, the heart would ignore every
    // later tap in this viewer.
    self->_likeInFlight = false;
}

void EnhancedImageViewerScreen::_recordViewIfNeeded(const Post &post)
{
    if (_viewedPosts.contains(post.id))
        return;
    _viewedPosts.insert(post.id); // before the request: a post is sent at most once per viewer
    startDetached(sendView(this, post.id), QStringLiteral("record view"));
}

QCoro::Task<> EnhancedImageViewerScreen::sendView(QPointer<EnhancedImageViewerScreen> self, qint64 postId)
{
    try {
        QCoro::Task<RawApiResponse> request = PostService::instance().recordView(postId);
        const RawApiResponse answer = co_await std::move(request);
        if (!answer.success || !self)
            co_return;
        // Fetched after the wait, because a copy taken before it would overwrite a like or comment
        // count that changed meanwhile.
        const std::optional<Post> entry = self->postState(postId);
        if (!entry)
            co_return;
        const qint64 views = entry->viewCount + 1;
        self->replacePost(entry->copyWith({.viewCount = views}));
        PostInteractionNotifier::instance().notifyViewChanged(postId, views);
    } catch (...) {
        // A failed view is only logged; the user did not ask for it and sees no notice.
        writeLogLine(QStringLiteral("Record view error: ") + currentExceptionText());
    }
}

void EnhancedImageViewerScreen::_openComments(const Post &post)
{
    BottomSheetOptions options;
    options.draggable = true;
    options.maxWidth = 720;
    options.maxHeightFraction = 0.95;
    options.minHeightFraction = 0.5;
    // Opens at 0.75 and can be dragged between the 0.5 and 0.95 set above.
    options.initialHeightFraction = 0.75;
    options.scrim = QColor(0, 0, 0, qRound(255 * 0.54));
    options.background = [] { return AppColors::isDark() ? QColor(Qt::black) : QColor(Qt::white); };
    BottomSheet::open(this, commentPanel(post.id), options);
}

void EnhancedImageViewerScreen::setCommentCount(qint64 postId, qint64 count)
{
    // The count replaces the old one outright. PostCommentCounts is shared, so ids this viewer
    // does not hold are ignored.
    if (const std::optional<Post> entry = postState(postId))
        replacePost(entry->copyWith({.commentCount = count}));
}

void EnhancedImageViewerScreen::_navigateToProfileByUsername(const QString &userName)
{
    startDetached(findUser(this, userName), QStringLiteral("mention"));
}

// The name is taken by value, so the coroutine keeps its own copy across the wait; a reference
// could outlive the caller's string.
QCoro::Task<> EnhancedImageViewerScreen::findUser(QPointer<EnhancedImageViewerScreen> self, QString userName)
{
    try {
        QCoro::Task<RawApiResponse> request = SearchService::instance().searchUsers(userName);
        const RawApiResponse answer = co_await std::move(request);
        if (!self)
            co_return;
        const QJsonArray candidates = candidatesOf(answer);
        if (candidates.isEmpty()) {
            self->showNotice(QStringLiteral("未找到用户 @") + userName);
            co_return;
        }
        // The first candidate is the fallback when no name matches exactly. For "Ann", the answers
        // "annie" and "ANN" open the second, while "annie" alone opens that one.
        QJsonObject chosen = candidates.first().toObject();
        for (const QJsonValue &candidate : candidates) {
            const QJsonValue name = candidate.toObject().value(QStringLiteral("username"));
            // Going through QVariant also turns a numeric username into text, where
            // QJsonValue::toString would give an empty string.
            if (name.toVariant().toString().toLower() == userName.toLower()) {
                chosen = candidate.toObject();
                break;
            }
        }
        const User user = User::fromJson(chosen);
        self->_navigateToUser(user);
    } catch (...) {
        writeLogLine(QStringLiteral("Search user error: ") + currentExceptionText());
    }
}
