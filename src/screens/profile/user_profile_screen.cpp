/*
 * Shows another user's profile: a header, a row of friend actions, and tabs with the user's posts
 * and liked posts. The constructor builds the widgets from the user it was opened with; the first
 * show subscribes to block and friendship changes and starts the loads. Loads and friend actions
 * are coroutines that write answers into shared fields, from which updateHeader, updateActionRow
 * and updateTabContent redraw. Code that touches the page after a wait first checks a QPointer to
 * it, since the page may have been closed meanwhile. Friend actions go through runFriendAction,
 * one at a time.
 */
#include "screens/profile/user_profile_screen.h"

#include "config/theme_palette.h"
#include "models/conversation.h"
#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/navigation/snack_bar_request.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/input/pointer_menus.h"
#include "platform/ui/input/refresh_keys.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "platform/ui/overlays/confirm_dialog.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/auth/account_scope.h"
#include "providers/blocking/block_coordinator.h"
#include "providers/blocking/blocking_providers.h"
#include "providers/conversations/conversation_list_reload.h"
#include "providers/feed/post_interaction_notifier.h"
#include "providers/notifications/notifications_notifier.h"
#include "providers/profile/friendship_notifier.h"
#include "screens/chat/chat_room_screen.h"
#include "screens/profile/user_profile_action_row.h"
#include "screens/profile/user_profile_cover.h"
#include "services/api/api_failure_message.h"
#include "services/api/auth/auth_service.h"
#include "services/api/chat/chat_service.h"
#include "services/api/posts/post_service.h"
#include "services/api/posts/report_service.h"
#include "services/api/social/friend_service.h"
#include "services/chat/chat_prefetch_service.h"
#include "utils/app_date_utils.h"
#include "utils/image_utils.h"
#include "widgets/identity/profile_identity_section.h"
#include "widgets/media/gallery_image_viewer.h"
#include "widgets/post/post_card.h"
#include "widgets/sheets/plindor_bottom_sheet.h"
#include "widgets/states/empty_state_widget.h"
#include "widgets/states/error_state_widget.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

const QString kTag = QStringLiteral("UserProfile");
const QColor successGreen = QColor::fromRgba(0xFF4CAF50);
const QColor failureRed = QColor::fromRgba(0xFFF44336);
// On wider windows the column keeps this width and is centred: a page 1000 wide leaves 140 free on
// each side.
constexpr int maxColumnWidth = 720;

// The posts of a list answer: its "posts" (absent is empty). Throws
// ApiDataTypeError when the data is not an object.
QList<Post> postsOf(const QJsonValue &data)
{
    QList<Post> posts;
    // A "posts" value that is not an array gives no posts. An element that is not an object is not
    // skipped but reaches Post::fromJson as an empty object.
    for (const QJsonValue &element : apiDataAs<QJsonObject>(data).value(QLatin1String("posts")).toArray())
        posts.append(Post::fromJson(element.toObject()));
    return posts;
}

QString failureText(const RawApiResponse &answer)
{
    return apiFailureMessage(answer, QStringLiteral("操作失败，请重试"));
}

} // namespace

// _user is built from _openedWith, so _openedWith must stay declared before it in the class.
// _openedWith keeps the user as handed in and supplies the id for the detail request, while _user
// is what the page draws and is replaced when the detail arrives.
UserProfileScreen::UserProfileScreen(User user, QWidget *parent)
    : QWidget(parent), _openedWith(std::move(user)), _user(failClosedPublicUser(_openedWith))
{
    setObjectName(QStringLiteral("userProfileScreen"));
    setAutoFillBackground(true);
    followTheme(this, [this] {
        QPalette shown = palette();
        shown.setColor(QPalette::Window, AppColors::isDark() ? Qt::black : Qt::white);
        setPalette(shown);
    });
    buildPage();
    connect(&PostInteractionNotifier::instance(), &PostInteractionNotifier::onPostListChange, this,
            &UserProfileScreen::followPostListChange);
    // The flag is tested here because _onRefresh does not test it itself; a second refresh key
    // during a running refresh is ignored.
    RefreshKeys::setRefreshAction(this, [this] {
        if (!_refreshing)
            startDetached(_onRefresh(), QStringLiteral("user profile refresh"));
    });
}

UserProfileScreen::~UserProfileScreen() = default;

// The first show, not the constructor, starts the work, because the provider container is looked
// up from this widget. Later shows only put the refresh ring and note back in place.
void UserProfileScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeOverlay();
    // Sets the flag and tests its old value in one step, so subscriptions and loads happen once in
    // the life of the page.
    if (std::exchange(_started, true))
        return;
    // The subscriptions are made before the first load starts, so a block or friendship change
    // that arrives while the load waits is followed as well.
    if (ProviderContainer *container = ProviderContainer::of(this)) {
        _blockedSubscription = container->listen(
            blockedUsersProvider,
            [this](const BlockedUsersState &state) {
            // The state covers all blocked users, so a change about somebody else leaves this flag
            // as it was and ends here. Becoming blocked needs only a redraw, since the posts tab
            // then shows the blocked notice; becoming unblocked needs the posts read again.
            const bool blocked = state.ids().contains(_user.id);
            const bool wasBlocked = std::exchange(_blocked, blocked);
            if (wasBlocked == blocked)
                return;
            updateActionRow();
            // The posts read while blocked say nothing of what an unblocked user shows.
            if (wasBlocked)
                startDetached(_loadUserPosts(), QStringLiteral("user posts after unblock"));
            else
                updateTabContent();
            },
            true);
        _blockedAuthors.follow(*container, [this](bool unblocked) { followBlockedAuthors(unblocked); });
        _friendshipSubscription = container->listen(
            friendshipProvider, [this](const FriendshipChange &change) { followFriendshipChange(change); });
    }
    startDetached(_loadInitialUserProfileData(), QStringLiteral("user profile load"));
}

// Gives the notifier that sends friend requests and their answers. The friend actions call it
// inside the function they hand to runFriendAction, whose try block catches the exception thrown
// here when there is no container.
FriendshipNotifier &UserProfileScreen::friendships() const
{
    ProviderContainer *container = ProviderContainer::of(this);
    if (!container)
        throw std::logic_error("a user profile is shown outside a session");
    return container->readNotifier(friendshipProvider);
}

// A friendship with this user begun or ended, here or elsewhere: what the
// page shows of the user follows at once (the posts only friends see, and for
// a change made elsewhere the relation and the friend count, which this page's
// own action sets from its answer).
void UserProfileScreen::followFriendshipChange(const FriendshipChange &change)
{
    // A change with serial 0 is treated as no change at all, whatever user it names.
    if (change.serial == 0 || change.userId != _user.id)
        return;
    // While this page's own action runs, its answer sets the relation and the count. Reading the
    // count as well could add the same friend twice: with 5 friends, a read could bring 6 and the
    // action would then raise it to 7.
    if (!_isActionLoading) {
        startDetached(_checkFriendStatus(), QStringLiteral("friend status after a friend change"));
        startDetached(_loadStats(), QStringLiteral("friend count after a friend change"));
    }
    // The posts are read again in either case, because an action's own answer changes only the
    // relation, the request id and the count, and says nothing of which posts may now be seen.
    startDetached(_loadUserPosts(), QStringLiteral("user posts after a friend change"));
}

void UserProfileScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlay();
}

// ---- State -----------------------------------------------------------------

QString UserProfileScreen::shownName() const
{
    // A missing display name and an empty one both fall back to the user name.
    const QString display = _user.displayName.value_or(QString());
    return display.isEmpty() ? _user.username : display;
}

// Empty when there is no container as well as when nobody is signed in, so a caller cannot tell
// the two apart.
std::optional<qint64> UserProfileScreen::signedInUserId() const
{
    ProviderContainer *container = ProviderContainer::of(this);
    return container ? container->read(signedInUserIdProvider) : std::nullopt;
}

// Starts the four reads together. A QCoro task runs from the call up to its first wait, so all
// requests are under way before the first co_await; awaiting them in turn only tells the caller
// when the last is done. Each read deals with its own request failure, so one that fails does not
// stop the others. No member is touched after the waits, which is why there is no check for a
// closed page.
QCoro::Task<> UserProfileScreen::_loadInitialUserProfileData(bool forceRefreshDetail)
{
    auto detail = _loadUserDetail(forceRefreshDetail);
    auto stats = _loadStats();
    auto status = _checkFriendStatus();
    auto posts = _loadUserPosts();
    co_await std::move(detail);
    co_await std::move(stats);
    co_await std::move(status);
    co_await std::move(posts);
}

// Replaces the user shown with the full record from the server. A failed, empty or unfitting
// answer leaves the page with the user it already has, and no message is shown.
QCoro::Task<> UserProfileScreen::_loadUserDetail(bool forceRefresh)
{
    QPointer<UserProfileScreen> self(this);
    const qint64 id = _openedWith.id;
    // Marks this read as the newest. If a refresh starts while the first load still waits, the
    // first load's generation is no longer current and its late answer cannot overwrite the newer
    // one.
    const qint64 generation = _detailGate.begin();
    try {
        auto request = AuthService::instance().getUser(id, forceRefresh);
        const RawApiResponse answer = co_await std::move(request);
        // The page pointer must be tested first: the gate is a member of the page and may not be
        // read once the page is gone.
        if (!self || !_detailGate.isCurrent(generation) || !answer.success || !answer.data || !answer.data->isObject())
            co_return;
        const User detail = userFromAuthPayload(answer.data->toObject());
        // An answer about another user is dropped, so the page never changes to a different
        // profile.
        if (detail.id != id)
            co_return;
        _user = detail;
        updateHeader();
    } catch (...) {
        // Only the type of the exception is logged here, while the other loads log its text.
        logLine(kTag, QStringLiteral("UserProfile detail load failed (exception_type=")
                          + errorTypeName(std::current_exception()) + QLatin1Char(')'));
    }
}

// Reads the number of friends. Three outcomes meet in the common end: a good answer sets the
// count, a refused one keeps the old count, and an exception, such as the one for data that is not
// an object, sets the error text. In each case the spinner ends, provided the page still exists.
QCoro::Task<> UserProfileScreen::_loadStats()
{
    QPointer<UserProfileScreen> self(this);
    try {
        auto request = FriendService::instance().getFriendCount(_user.id);
        const RawApiResponse answer = co_await std::move(request);
        if (self && answer.success && answer.data) {
            const QJsonValue count = apiDataAs<QJsonObject>(*answer.data).value(QLatin1String("friend_count"));
            // A count that is missing or not a number is shown as 0.
            _friendCount = count.isDouble() ? count.toInteger() : 0;
        }
    } catch (...) {
        logLine(kTag, QStringLiteral("UserProfile loadStats error: ") + currentExceptionText());
        if (self)
            _statsError = QStringLiteral("加载失败，请下拉重试");
    }
    if (!self)
        co_return;
    _isLoadingStats = false;
    updateHeader();
}

QCoro::Task<> UserProfileScreen::_checkFriendStatus()
{
    QPointer<UserProfileScreen> self(this);
    // Taken before the wait, so the answer is read against the user who was signed in when the
    // question was asked.
    const std::optional<qint64> me = signedInUserId();
    try {
        auto request = FriendService::instance().checkStatus(_user.id);
        const RawApiResponse answer = co_await std::move(request);
        if (!self)
            co_return;
        if (answer.success && answer.data) {
            // The present relation goes in as well, because the reading keeps the current request
            // id for every status other than pending.
            const UserFriendStatusReading reading = UserFriendStatusReading::read(
                apiDataAs<QJsonObject>(*answer.data), me, {_friendStatus, _friendRequestId});
            _friendStatus = reading.status;
            _friendRequestId = reading.requestId;
        }
    } catch (...) {
        logLine(kTag, QStringLiteral("Check friend status error: ") + currentExceptionText());
    }
    if (!self)
        co_return;
    // Set after a failure too. Otherwise the action row, which waits for this flag, would keep its
    // placeholder for good after one failed check; instead it shows the relation known so far.
    _friendStatusChecked = true;
    updateActionRow();
    // The header is redrawn because the online light appears only for a checked friend.
    updateHeader();
}

// Reads the user's own posts, with the spinner shown from the start. The outcomes differ in what
// they leave behind: a good answer replaces the list, a refusal because of visibility empties it,
// any other refusal keeps the list but clears the hidden mark, and an exception changes neither.
QCoro::Task<> UserProfileScreen::_loadUserPosts()
{
    QPointer<UserProfileScreen> self(this);
    _isLoadingPosts = true;
    updateTabContent();
    try {
        auto request = PostService::instance().getUserPosts(_user.id);
        const RawApiResponse answer = co_await std::move(request);
        if (self && answer.success && answer.data) {
            _posts = postsOf(*answer.data);
            // The answer may hold content of authors the signed-in user blocked, so it is filtered
            // before the first redraw from the new list.
            _blockedAuthors.dropFrom(_posts);
            _postsHidden = false;
        } else if (self) {
            // A profile its owner shows only to friends is not an empty one,
            // and what it showed a friend before is no longer to be seen.
            _postsHidden = answer.code == QStringLiteral("PROFILE_NOT_VISIBLE");
            if (_postsHidden)
                _posts.clear();
        }
    } catch (...) {
        logLine(kTag, QStringLiteral("Load user posts error: ") + currentExceptionText());
    }
    if (!self)
        co_return;
    _isLoadingPosts = false;
    updateTabContent();
}

// Reads the posts this user liked. A call during a running read returns at once, so opening the
// tab, refreshing and unblocking can all ask for it without sending the request twice. After a
// failure the earlier list stays.
QCoro::Task<> UserProfileScreen::_loadLikedPosts()
{
    if (_isLoadingLiked)
        co_return;
    QPointer<UserProfileScreen> self(this);
    _isLoadingLiked = true;
    updateTabContent();
    try {
        auto request = PostService::instance().getUserLikedPosts(_user.id);
        const RawApiResponse answer = co_await std::move(request);
        if (self && answer.success && answer.data) {
            _likedPosts = postsOf(*answer.data);
            _blockedAuthors.dropFrom(_likedPosts);
        }
    } catch (...) {
        logLine(kTag, QStringLiteral("Load liked posts error: ") + currentExceptionText());
    }
    if (!self)
        co_return;
    _isLoadingLiked = false;
    updateTabContent();
}

// Reads the whole page again while the ring is shown, and shows the note when everything has come
// back. The note tells that the reads have ended, not that each succeeded, since each load handles
// its own failure.
QCoro::Task<> UserProfileScreen::_onRefresh()
{
    QPointer<UserProfileScreen> self(this);
    _refreshing = true;
    showRefreshNote(false);
    // _loadStats never clears an earlier error, so it has to go here; otherwise the header would
    // still show it after a good answer. Setting the loading flag puts the spinner in place of the
    // old count.
    _statsError.reset();
    _isLoadingStats = true;
    updateHeader();
    // Must come before the loads below, because they send their requests as soon as they are
    // called.
    PostService::forgetUserListReads(_user.id);
    auto loading = _loadInitialUserProfileData(true);
    // The liked posts are read again only if the tab is open or already has content. The task
    // starts on being stored here and so runs beside the other loads; it is only awaited later.
    std::optional<QCoro::Task<>> liked;
    if (likedPostsRead())
        liked.emplace(_loadLikedPosts());
    co_await std::move(loading);
    if (liked)
        co_await std::move(*liked);
    if (!self)
        co_return;
    _refreshing = false;
    showRefreshNote(true);
}

// Answers the retry button of the header's error. It clears the error and shows the spinner as a
// refresh does, but reads the whole profile again and not just the friend count.
void UserProfileScreen::_retryStats()
{
    _statsError.reset();
    _isLoadingStats = true;
    updateHeader();
    startDetached(_loadInitialUserProfileData(), QStringLiteral("user profile retry"));
}

// Changes the flag and the like count of one post in a list and tells whether it did. The optional
// arguments serve the undo of a tap: onlyIfLiked leaves the post alone if its flag has changed
// since, and the two counts restore the exact earlier number if the tap's number is still shown.
// Without them the change is applied unconditionally.
bool UserProfileScreen::applyLike(QList<Post> &list, qint64 postId, bool liked, qint64 delta,
                                  std::optional<bool> onlyIfLiked, std::optional<qint64> expectedCount,
                                  std::optional<qint64> restoreCount)
{
    const auto found = std::find_if(list.begin(), list.end(), [postId](const Post &post) { return post.id == postId; });
    if (found == list.end())
        return false;
    if (onlyIfLiked && found->isLiked.value_or(false) != *onlyIfLiked)
        return false;
    // The lower limit makes adding and subtracting inexact at zero. A liked post with count 0
    // stays at 0 when the like is taken back, and adding 1 to undo that would give 1. The undo
    // therefore brings the old count along and uses it while the shown count is the expected one.
    qint64 count = qMax<qint64>(0, found->likeCount + delta);
    if (restoreCount && expectedCount && found->likeCount == *expectedCount)
        count = *restoreCount;
    Post::Changes changes;
    changes.isLiked = liked;
    changes.likeCount = count;
    *found = found->copyWith(changes);
    return true;
}

// Shows the new like state at once and takes it back if the server refuses. The set of post ids
// lets one request per post run at a time; it is shared by both tabs, so a post that appears in
// both cannot be toggled in the second while the first still waits.
QCoro::Task<> UserProfileScreen::_togglePostLike(qint64 postId, Tab list)
{
    if (_likingPostIds.contains(postId))
        co_return;
    QList<Post> &posts = list == Tab::posts ? _posts : _likedPosts;
    const auto found =
        std::find_if(posts.cbegin(), posts.cend(), [postId](const Post &post) { return post.id == postId; });
    if (found == posts.cend())
        co_return;
    _likingPostIds.insert(postId);
    // What is needed later is copied out now. applyLike changes the list and a load may replace it
    // during the wait, so the iterator must not be used after this point.
    const bool wasLiked = found->isLiked.value_or(false);
    const qint64 countBefore = found->likeCount;
    const qint64 delta = wasLiked ? -1 : 1;
    const qint64 countShown = qMax<qint64>(0, countBefore + delta);
    if (applyLike(posts, postId, !wasLiked, delta))
        replaceCard(list, postId);

    QPointer<UserProfileScreen> self(this);
    std::optional<QString> failure;
    try {
        PostService &service = PostService::instance();
        auto request = wasLiked ? service.unlikePost(postId) : service.likePost(postId);
        const RawApiResponse answer = co_await std::move(request);
        if (!answer.success)
            failure = failureText(answer);
    } catch (...) {
        failure = QStringLiteral("操作失败，请重试");
    }
    if (!self)
        co_return;
    // Released after success and failure alike, as otherwise the post could not be liked again on
    // this page.
    _likingPostIds.remove(postId);
    if (!failure)
        co_return;
    // A reload in between that no longer shows this tap's flag is left alone;
    // otherwise the count goes back to what it was before the tap.
    QList<Post> &shown = list == Tab::posts ? _posts : _likedPosts;
    // For a post with 5 likes the tap shows 6. If it still shows 6 and liked, the count returns to
    // 5; if a reload brought 9 and liked, it becomes 8; if the reload brought it as not liked,
    // nothing changes. The list is looked up anew above this line, since the wait may have
    // replaced its content.
    if (applyLike(shown, postId, wasLiked, -delta, !wasLiked, countShown, countBefore))
        replaceCard(list, postId);
    _showSnackBar(*failure);
}

// ---- Friend actions --------------------------------------------------------

template<typename Send, typename Apply>
QCoro::Task<> UserProfileScreen::runFriendAction(Send send, Apply apply, QString errorLog,
                                                 std::optional<QString> fallback)
{
    // The common course of friend actions: lock the row, send, let `apply` record a success or
    // report a refusal, unlock. Both functions are taken by value and so live in the coroutine's
    // frame across the wait. `apply` receives the page as an argument and is called only while the
    // page exists. Callers test _isActionLoading themselves before they come here.
    QPointer<UserProfileScreen> self(this);
    // Set before the first wait, so a second press finds the flag already raised. The redraw
    // replaces the buttons with the placeholder, which also takes away the button that was
    // pressed.
    _isActionLoading = true;
    updateActionRow();
    try {
        // Called inside the try block, so an exception thrown before anything is sent ends in the
        // same handling as a failed request.
        auto request = send();
        const RawApiResponse answer = co_await std::move(request);
        if (self) {
            if (answer.success) {
                apply(*self, answer);
            } else {
                _showSnackBar(failureText(answer));
                // A refusal may mean the relation changed elsewhere: the row shows the server's.
                startDetached(_checkFriendStatus(), QStringLiteral("friend status after a refusal"));
            }
        }
    } catch (...) {
        // An empty log text means the exception is not logged, and a missing fallback means the
        // user sees no message. Sending a request uses the first, accepting one the second.
        if (!errorLog.isEmpty())
            logLine(kTag, errorLog + currentExceptionText());
        if (self && fallback)
            _showSnackBar(*fallback);
    }
    if (!self)
        co_return;
    // Reached on each outcome as long as the page exists; without it the row would stay on the
    // placeholder. The header follows because the relation decides the online light and `apply`
    // may have changed the friend count.
    _isActionLoading = false;
    updateActionRow();
    updateHeader();
}

// Sends a friend request and, on success, shows the relation as pending without asking the server
// again.
QCoro::Task<> UserProfileScreen::_sendFriendRequest()
{
    if (_isActionLoading)
        co_return;
    const qint64 userId = _user.id;
    auto acting = runFriendAction([this, userId] { return friendships().sendRequest(userId); },
                                  [](UserProfileScreen &screen, const RawApiResponse &answer) {
        const QJsonValue data = answer.data.value_or(QJsonValue());
        const QJsonValue id = data.toObject().value(QLatin1String("friendship")).toObject().value(QLatin1String("id"));
        screen._friendStatus = UserFriendStatus::pending;
        // The id is needed to withdraw the request: endRequest does nothing without one. If the
        // answer names no numeric id, the field stays empty until a status check supplies it.
        screen._friendRequestId = id.isDouble() ? std::optional<qint64>(id.toInteger()) : std::nullopt;
        screen._showSnackBar(QStringLiteral("好友请求已发送"));
    },
                                  QString(), QStringLiteral("网络错误"));
    co_await std::move(acting);
}

// Withdraws the signed-in user's own request. It differs from a rejection only in the notifier
// call and the texts; the checks and the change of state are in endRequest.
QCoro::Task<> UserProfileScreen::_cancelRequest()
{
    auto ending = endRequest([this](qint64 id) { return friendships().cancelRequest(id, _user.id); },
                             QStringLiteral("Cancel request error: "), QStringLiteral("撤销请求失败，请重试"));
    co_await std::move(ending);
}

// Accepts the request of the other user, which needs the id a status check has read. The change is
// recorded locally: the relation becomes friends, the spent request id is dropped and the count
// goes up by one.
QCoro::Task<> UserProfileScreen::_acceptRequest()
{
    if (_isActionLoading || !_friendRequestId)
        co_return;
    const qint64 requestId = *_friendRequestId;
    auto acting = runFriendAction([this, requestId] { return friendships().acceptRequest(requestId, _user.id); },
                                  [](UserProfileScreen &screen, const RawApiResponse &) {
        screen._friendStatus = UserFriendStatus::friends;
        screen._friendRequestId.reset();
        // Counted here because followFriendshipChange does not read the count from the server
        // while this action is running.
        ++screen._friendCount;
        // Comes before the message, so an exception leaving this call would cost the user the news
        // of success; the function therefore catches its own.
        screen.reloadListsAfterNewFriend();
        screen._showSnackBar(QStringLiteral("你们已成为好友！"), successGreen);
    },
                                  QStringLiteral("Accept request error: "), std::nullopt);
    co_await std::move(acting);
}

// Brings other parts of the app up to date after a new friendship. The two steps have separate try
// blocks, so a failure of the conversation list does not keep the notifications from being
// handled. Failures are dropped silently, since the friendship itself has already been made.
void UserProfileScreen::reloadListsAfterNewFriend()
{
    ProviderContainer *container = ProviderContainer::of(this);
    if (!container)
        return;
    try {
        container->read(conversationListReloadProvider)();
    } catch (...) {
    }
    try {
        container->readNotifier(notificationsProvider).removeByType();
    } catch (...) {
    }
}

// Turns down the other user's request by way of endRequest, which leaves the relation at none,
// just as withdrawing does.
QCoro::Task<> UserProfileScreen::_rejectRequest()
{
    auto ending = endRequest([this](qint64 id) { return friendships().rejectRequest(id, _user.id); },
                             QStringLiteral("Reject request error: "), QStringLiteral("操作失败，请重试"));
    co_await std::move(ending);
}

// The shared part of withdrawing and rejecting. It does nothing while another action runs or when
// no request id is known. `send` takes the id, so each caller only decides which notifier method
// is called; a success sets the relation to none and forgets the id.
template<typename Send>
QCoro::Task<> UserProfileScreen::endRequest(Send send, QString errorLog, QString fallback)
{
    if (_isActionLoading || !_friendRequestId)
        co_return;
    // Copied so that the request keeps its id even if a status check changes the field during the
    // wait.
    const qint64 requestId = *_friendRequestId;
    auto acting = runFriendAction([requestId, send] { return send(requestId); },
                                  [](UserProfileScreen &screen, const RawApiResponse &) {
        screen._friendStatus = UserFriendStatus::none;
        screen._friendRequestId.reset();
    },
                                  errorLog, fallback);
    co_await std::move(acting);
}

// Asks for confirmation and then ends the friendship. On success the relation returns to none and
// the count drops by one, but not below zero.
QCoro::Task<> UserProfileScreen::_unfriend()
{
    if (_isActionLoading)
        co_return;
    QPointer<UserProfileScreen> self(this);
    auto asking = ConfirmDialog::ask(
        this, ConfirmOptions{QStringLiteral("取消好友关系"),
                             QStringLiteral("确定要取消与 ") + shownName() + QStringLiteral(" 的好友关系吗？"),
                             QStringLiteral("确定"), QStringLiteral("取消"), true});
    const bool confirmed = co_await std::move(asking);
    // The running action is tested a second time because the first test was made before the dialog
    // opened, and another friend action may have started while it was up.
    if (!confirmed || !self || _isActionLoading)
        co_return;
    const qint64 userId = _user.id;
    auto acting = runFriendAction([this, userId] { return friendships().deleteFriend(userId); },
                                  [](UserProfileScreen &screen, const RawApiResponse &) {
        screen._friendStatus = UserFriendStatus::none;
        screen._friendRequestId.reset();
        screen._friendCount = qMax<qint64>(0, screen._friendCount - 1);
    },
                                  QStringLiteral("Unfriend error: "), QStringLiteral("操作失败，请重试"));
    co_await std::move(acting);
}

// ---- Chat, report, block ---------------------------------------------------

QCoro::Task<> UserProfileScreen::_startChat()
{
    // Gets or creates the conversation with this user and opens the chat room. The coroutine lasts
    // as long as the room is open, and an exception on the way ends in one common message.
    QPointer<UserProfileScreen> self(this);
    try {
        auto request = ChatService::instance().getOrCreateConversation(_user.id);
        const RawApiResponse answer = co_await std::move(request);
        if (!self)
            co_return;
        if (!answer.success || !answer.data) {
            _showSnackBar(failureText(answer), failureRed, false);
            co_return;
        }
        const QJsonObject data = apiDataAs<QJsonObject>(*answer.data);
        const QJsonValue nested = data.value(QLatin1String("conversation"));
        // The conversation may be nested under "conversation" or be the answer itself. For
        // {"conversation": {"id": 5}, "other_user": {...}} the copy starts as {"id": 5} and then
        // receives the outer "other_user".
        QJsonObject copy = nested.isObject() ? nested.toObject() : data;
        const QJsonValue otherUser = data.value(QLatin1String("other_user"));
        const QJsonValue copiedOther = copy.value(QLatin1String("other_user"));
        // A missing, null or empty user object all count as lacking. A filled one inside the
        // conversation wins over the outer one.
        const bool copyLacksOther = copiedOther.isUndefined() || copiedOther.isNull()
                                    || (copiedOther.isObject() && copiedOther.toObject().isEmpty());
        if (!otherUser.isUndefined() && !otherUser.isNull() && copyLacksOther)
            copy.insert(QLatin1String("other_user"), otherUser);
        Conversation conversation = Conversation::fromJson(copy);
        // A server that names only the two users' ids still opens a chat with the user shown here.
        if (!conversation.otherUser)
            conversation.otherUser = _user;
        // Started before the room is pushed and not awaited, so the prefetch runs beside the
        // opening of the room and does not delay it.
        startDetached(ChatPrefetchService::instance().prefetchPrivateConversation(conversation.id),
                      QStringLiteral("chat prefetch"));
        // Waits while the room is open: "发消息" does nothing meanwhile.
        if (Navigator *navigator = Navigator::of(this)) {
            // The room is built from a copy of the conversation held by the route's function, so
            // it does not depend on this coroutine's variables.
            QCoro::Task<QVariant> pushing =
                navigator->push(std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/chat")}, [conversation] {
                    return static_cast<QWidget *>(new ChatRoomScreen(conversation));
                }));
            co_await std::move(pushing);
        }
    } catch (...) {
        if (self)
            _showSnackBar(QStringLiteral("创建聊天失败"), failureRed, false);
    }
}

// Lifts the block and reports the result. It does not touch the action row or the posts; those
// follow from the listener on the blocked users, set up at the first show.
QCoro::Task<> UserProfileScreen::_unblock()
{
    ProviderContainer *container = ProviderContainer::of(this);
    if (!container)
        co_return;
    QPointer<UserProfileScreen> self(this);
    auto unblocking = container->readNotifier(blockedUsersProvider).unblock(_user.id);
    const BlockActionResult result = co_await std::move(unblocking);
    if (!self)
        co_return;
    if (result.success)
        _showSnackBar(QStringLiteral("已取消屏蔽 ") + shownName(), successGreen, false);
    else
        _showSnackBar(result.message.value_or(QStringLiteral("取消屏蔽失败")), failureRed, false);
}

// Lets the user choose a reason and sends it with the report. The label shown is also the value
// sent, so rewording an entry changes what the server receives.
QCoro::Task<> UserProfileScreen::_reportUser()
{
    QList<PlindorSheetOption<QString>> reasons;
    for (const char *reason : {"垃圾信息", "骚扰", "仇恨言论", "暴力内容", "其他"})
        reasons.append(
            {QStringLiteral("assets/icons/flag_outlined.svg"), QString::fromUtf8(reason), QString::fromUtf8(reason)});
    QPointer<UserProfileScreen> self(this);
    auto choosing = PlindorBottomSheet::show<QString>(this, reasons, QStringLiteral("举报用户"));
    const std::optional<QString> reason = co_await std::move(choosing);
    // Closing the sheet without a choice gives no reason, and then nothing is sent.
    if (!reason || !self)
        co_return;
    try {
        auto request = ReportService::instance().reportUser(_user.id, *reason);
        const RawApiResponse answer = co_await std::move(request);
        if (!self)
            co_return;
        if (answer.success)
            _showSnackBar(QStringLiteral("举报已提交，我们会尽快处理"), successGreen, false);
        else
            _showSnackBar(failureText(answer), failureRed, false);
    } catch (...) {
        if (self)
            _showSnackBar(QStringLiteral("操作失败，请重试"), failureRed, false);
    }
}

// Asks for confirmation, blocks the user and leaves the page. If the page is closed during the
// wait, the block still takes its course but neither the message nor the pop follows.
QCoro::Task<> UserProfileScreen::_blockUser()
{
    QPointer<UserProfileScreen> self(this);
    auto asking = ConfirmDialog::ask(this, ConfirmOptions{QStringLiteral("屏蔽用户"),
                                                          QStringLiteral("确定要屏蔽 ") + shownName()
                                                              + QStringLiteral(" 吗？屏蔽后你将无法看到对方的内容。"),
                                                          QStringLiteral("屏蔽"), QStringLiteral("取消"), true});
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self)
        co_return;
    ProviderContainer *container = ProviderContainer::of(this);
    if (!container)
        co_return;
    // The host is looked up before the wait and watched by a pointer of its own, because it is a
    // separate object and may be gone when the answer comes even if the page is not.
    SnackBarHost *host = &SnackBarHost::of(this);
    QPointer<SnackBarHost> hostAlive(host);
    // The shared pointer is held in this coroutine, which keeps the coordinator alive until its
    // answer has arrived.
    const std::shared_ptr<BlockCoordinator> coordinator = container->read(blockCoordinatorProvider);
    auto blocking = coordinator->blockUser(_user.id);
    const BlockActionResult result = co_await std::move(blocking);
    if (!self || !hostAlive)
        co_return;
    if (!result.success) {
        host->show(SnackBarRequest{result.message.value_or(QStringLiteral("操作失败")), failureRed});
        co_return;
    }
    host->show(SnackBarRequest{QStringLiteral("已屏蔽该用户"), successGreen});
    // Closes the profile and hands the result to whoever opened it, so the opener can tell a block
    // from an ordinary return.
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop(QVariant::fromValue(UserProfileResult::blocked));
}

// The menu of the button in the bar. Unlike the menu of the action row it is also there while the
// user is blocked, and so it offers either blocking or unblocking.
QCoro::Task<> UserProfileScreen::_showProfileActions()
{
    QPointer<UserProfileScreen> self(this);
    // A user already blocked is offered the way back instead of a second block.
    const PlindorSheetOption<QString> blocking =
        _blocked ? PlindorSheetOption<QString>{QStringLiteral("assets/icons/block.svg"), QStringLiteral("取消屏蔽"),
                                               QStringLiteral("unblock")}
                 : PlindorSheetOption<QString>{QStringLiteral("assets/icons/block.svg"), QStringLiteral("屏蔽"),
                                               QStringLiteral("block")};
    auto choosing = PlindorBottomSheet::show<QString>(
        this, {{QStringLiteral("assets/icons/flag_outlined.svg"), QStringLiteral("举报用户"), QStringLiteral("report")},
               blocking});
    const std::optional<QString> chosen = co_await std::move(choosing);
    // The page is checked along with the choice, since it may have been closed while the sheet was
    // open.
    if (!chosen || !self)
        co_return;
    // Unblocking goes through _unblockRun, the same runner the button in the action row uses, so
    // both ways share one run state. The last branch stands for "block", the only value left.
    if (*chosen == QLatin1String("report"))
        startDetached(_reportUser(), QStringLiteral("report user"));
    else if (*chosen == QLatin1String("unblock"))
        _unblockRun.start([this] { return _unblock(); }, QStringLiteral("unblock"));
    else
        startDetached(_blockUser(), QStringLiteral("block user"));
}

// The menu of the control at the end of the action row. The unfriend entry is added only when the
// row was built for a friend; it leads to the same confirmation as the row's own button.
QCoro::Task<> UserProfileScreen::_showMoreOptions(bool includeUnfriend)
{
    QList<PlindorSheetOption<QString>> options{
        {QStringLiteral("assets/icons/flag_outlined.svg"), QStringLiteral("举报用户"), QStringLiteral("report")},
        {QStringLiteral("assets/icons/block.svg"), QStringLiteral("屏蔽用户"), QStringLiteral("block")},
    };
    if (includeUnfriend)
        options.append(
            {QStringLiteral("assets/icons/person_remove.svg"), QStringLiteral("取消关注"), QStringLiteral("unfriend")});
    QPointer<UserProfileScreen> self(this);
    auto choosing = PlindorBottomSheet::show<QString>(this, options);
    const std::optional<QString> chosen = co_await std::move(choosing);
    if (!chosen || !self)
        co_return;
    // The last branch is reached only by "unfriend", as the list above offers no other value. A
    // new entry needs a branch of its own, or it would end the friendship.
    if (*chosen == QLatin1String("report"))
        startDetached(_reportUser(), QStringLiteral("report user"));
    else if (*chosen == QLatin1String("block"))
        startDetached(_blockUser(), QStringLiteral("block user"));
    else
        startDetached(_unfriend(), QStringLiteral("unfriend"));
}

// Shows a message over the page; `quick` chooses the shorter of the two named durations or the
// standard one.
void UserProfileScreen::_showSnackBar(const QString &text, const QColor &background, bool quick)
{
    SnackBarHost::of(this).show(
        SnackBarRequest{text, background, quick ? SnackBarRequest::quickDuration : SnackBarRequest::standardDuration});
}

// ---- Layout ----------------------------------------------------------------

void UserProfileScreen::buildPage()
{
    // Builds the lasting frame of the page once. The header, the buttons and the tab content are
    // filled in by the three update calls at the end, which run again on each change of state.
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("userProfileScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("userProfilePage"));
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(0, 0, 0, 0);
    _column = new QWidget(page);
    _column->setMaximumWidth(maxColumnWidth);
    centre->addWidget(_column);
    _columnLayout = new QVBoxLayout(_column);
    _columnLayout->setContentsMargins(0, 0, 0, 16);
    _columnLayout->setSpacing(0);
    // The scroll area takes ownership of the page, which is why it was created without a parent.
    _scroll->setWidget(page);
    followTheme(_scroll, [this] {
        _scroll->setStyleSheet(QStringLiteral("QScrollArea, #userProfilePage { background: %1; }")
                                   .arg((AppColors::isDark() ? QColor(Qt::black) : QColor(Qt::white)).name()));
    });

    _header = new QWidget(_column);
    _columnLayout->addWidget(_header);
    _actionRow = new UserProfileActionRow(_column);
    // The holder carries the margins, so the row itself can keep its fixed height and zero
    // margins.
    auto *actionHolder = new QWidget(_column);
    auto *actionLine = new QVBoxLayout(actionHolder);
    actionLine->setContentsMargins(16, 12, 16, 12);
    actionLine->addWidget(_actionRow);
    _columnLayout->addWidget(actionHolder);
    connect(_actionRow, &UserProfileActionRow::sendRequestPressed, this,
            [this] { startDetached(_sendFriendRequest(), QStringLiteral("friend request")); });
    connect(_actionRow, &UserProfileActionRow::cancelRequestPressed, this,
            [this] { startDetached(_cancelRequest(), QStringLiteral("cancel friend request")); });
    connect(_actionRow, &UserProfileActionRow::acceptPressed, this,
            [this] { startDetached(_acceptRequest(), QStringLiteral("accept friend request")); });
    connect(_actionRow, &UserProfileActionRow::rejectPressed, this,
            [this] { startDetached(_rejectRequest(), QStringLiteral("reject friend request")); });
    // The run object takes the function that starts the chat, not a task already started, so it
    // can decide whether to begin one at all.
    connect(_actionRow, &UserProfileActionRow::startChatPressed, this,
            [this] { _chatRun.start([this] { return _startChat(); }, QStringLiteral("start chat")); });
    connect(_actionRow, &UserProfileActionRow::unblockPressed, this,
            [this] { _unblockRun.start([this] { return _unblock(); }, QStringLiteral("unblock")); });
    connect(_actionRow, &UserProfileActionRow::unfriendPressed, this,
            [this] { startDetached(_unfriend(), QStringLiteral("unfriend")); });
    connect(_actionRow, &UserProfileActionRow::morePressed, this, [this](bool includeUnfriend) {
        startDetached(_showMoreOptions(includeUnfriend), QStringLiteral("profile options"));
    });

    _tabs = new QTabBar(_column);
    _tabs->setObjectName(QStringLiteral("userProfileTabs"));
    _tabs->addTab(QStringLiteral("帖子"));
    _tabs->addTab(QStringLiteral("喜欢"));
    _tabs->setExpanding(true);
    _tabs->setDrawBase(false);
    _tabs->setFixedHeight(46);
    followTheme(_tabs, [tabs = _tabs] {
        tabs->setStyleSheet(
            QStringLiteral("QTabBar#userProfileTabs { border-bottom: 1px solid %4; }"
                           "QTabBar#userProfileTabs::tab { height: 44px; border: none; border-bottom: 3px solid "
                           "transparent; color: %1; font-size: 15px; font-weight: 500; background: transparent; }"
                           "QTabBar#userProfileTabs::tab:selected { color: %2; border-bottom-color: %3; "
                           "font-weight: 700; }")
                .arg(AppColors::textSecondary().name(), AppColors::textPrimary().name(), AppColors::accent().name(),
                     AppColors::borderLight().name()));
    });
    // Connected after the tabs are added, because the first addTab makes a tab current and emits
    // this signal. The handler would then reach for _tabContent, which is created only below.
    connect(_tabs, &QTabBar::currentChanged, this, &UserProfileScreen::onTabChanged);
    _columnLayout->addWidget(_tabs);
    _tabContent = new QWidget(_column);
    new QVBoxLayout(_tabContent);
    _tabContent->layout()->setContentsMargins(0, 0, 0, 0);
    _tabContent->layout()->setSpacing(0);
    _columnLayout->addWidget(_tabContent);
    // Takes up spare height at the bottom, so a short profile stays at the top of the page.
    _columnLayout->addStretch(1);

    // The page's bar: back, the user's name, and the menu of the user.
    auto *bar = new AppBar(shownName(), this);
    bar->followScrolling(_scroll);
    _moreButton = new QPushButton(bar);
    _moreButton->setObjectName(QStringLiteral("profileMoreButton"));
    _moreButton->setFixedSize(48, 48);
    _moreButton->setCursor(Qt::PointingHandCursor);
    _moreButton->setToolTip(QStringLiteral("更多"));
    _moreButton->setFlat(true);
    _moreButton->setIconSize(QSize(22, 22));
    followTheme(_moreButton, [more = _moreButton] {
        more->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        more->setIcon(QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/more_horiz.svg"), QSize(22, 22),
                                            AppColors::textPrimary(), 2.0)));
    });
    // The button joins the bar's own layout and is added only if that is a horizontal one.
    if (auto *barLine = qobject_cast<QHBoxLayout *>(bar->layout()))
        barLine->addWidget(_moreButton);
    PointerMenus::bindMenuButton(_moreButton);
    connect(_moreButton, &QPushButton::clicked, this,
            [this] { startDetached(_showProfileActions(), QStringLiteral("profile actions")); });

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(bar);
    root->addWidget(_scroll, 1);

    // The ring and the note are in no layout: they float over the scrolled content and are
    // positioned by placeOverlay.
    _refreshRing = new ProgressRing(this, 24, 2);
    _refreshRing->setColor(AppColors::accent());
    _refreshRing->hide();
    _refreshNote = new PlainLabel(QStringLiteral("刷新成功"), this);
    _refreshNote->setObjectName(QStringLiteral("profileRefreshNote"));
    setFontStyle(_refreshNote, 13, QFont::DemiBold);
    setTextColor(_refreshNote, &AppColors::accent);
    _refreshNote->hide();

    // These come last because they need what was made above: updateHeader replaces _header and
    // then places the ring and the note, and updateTabContent asks the tab bar which tab is shown.
    updateHeader();
    updateActionRow();
    updateTabContent();
}

// Builds a whole new header from the present fields and swaps it for the old one. No label is kept
// up to date on its own, so a change to the user, the count, the error or the relation is shown
// only after a call to this function.
void UserProfileScreen::updateHeader()
{
    auto *fresh = new QWidget(_column);
    auto *column = new QVBoxLayout(fresh);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The relation counts only once a check has ended, so the light does not appear on an
    // unconfirmed one.
    const bool showDot = _friendStatusChecked && _friendStatus == UserFriendStatus::friends;
    auto *cover = new UserProfileCover(_user, showDot, fresh);
    // The address is read from _user at the moment of the press and not stored with the
    // connection.
    connect(cover, &UserProfileCover::coverPressed, this, [this] { openPicture(_user.coverPhotoUrl); });
    connect(cover, &UserProfileCover::avatarPressed, this, [this] { openPicture(_user.avatarUrl); });
    column->addWidget(cover);

    auto *block = new QVBoxLayout;
    block->setContentsMargins(16, 12, 16, 8);
    block->setSpacing(4);
    // Adds one line of text that can be selected with the mouse. The colour is handed on as a
    // function rather than a value, and the object name is what headerTexts searches for.
    const auto line =
        [fresh, block](const QString &text, int size, QFont::Weight weight, QColor (*color)(), const QString &name) {
        auto *label = new PlainLabel(text, fresh);
        label->setObjectName(name);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setFontStyle(label, size, weight);
        setTextColor(label, color);
        block->addWidget(label);
        return label;
    };
    line(shownName(), 22, QFont::ExtraBold, &AppColors::textPrimary, QStringLiteral("profileName"));
    line(QStringLiteral("@") + _user.username, 14, QFont::Normal, &AppColors::textSecondary,
         QStringLiteral("profileHandle"));
    // An address is shown only if the user has one and showEmail is true; a missing setting counts
    // as no.
    if (!_user.email.isEmpty() && _user.showEmail.value_or(false))
        line(_user.email, 14, QFont::Normal, &AppColors::textSecondary, QStringLiteral("profileEmail"));
    block->addWidget(new ProfileIdentitySection(_user.verifiedRoleLabels, false, {}, fresh));
    const QString bio = _user.bio.value_or(QString());
    if (!bio.isEmpty()) {
        block->addSpacing(6);
        line(bio, 15, QFont::Normal, &AppColors::textPrimary, QStringLiteral("profileBio"));
    }

    block->addSpacing(8);
    auto *facts = new QHBoxLayout;
    facts->setSpacing(6);
    facts->addWidget(new SvgIconView(QStringLiteral("assets/icons/calendar_today.svg"), QSize(16, 16),
                                     &AppColors::textSecondary, fresh));
    auto *joined =
        new PlainLabel(_user.createdAt ? AppDateUtils::formatTimeAgo(_user.createdAt) + QStringLiteral(" 加入")
                                       : QStringLiteral("已加入"),
                       fresh);
    joined->setObjectName(QStringLiteral("profileJoined"));
    setFontStyle(joined, 14);
    setTextColor(joined, &AppColors::textSecondary);
    facts->addWidget(joined);
    facts->addSpacing(16);
    // The header shows one of three things: the spinner while the count is loading, the count, or,
    // further down on its own line, the error with its retry button.
    if (_isLoadingStats) {
        auto *spinner = new ProgressRing(fresh, 16, 2);
        spinner->setObjectName(QStringLiteral("profileStatsSpinner"));
        spinner->setColor(AppColors::accent());
        facts->addWidget(spinner);
    } else if (!_statsError) {
        auto *count = new PlainLabel(QString::number(_friendCount) + QStringLiteral(" 位好友"), fresh);
        count->setObjectName(QStringLiteral("profileFriendCount"));
        setFontStyle(count, 14, QFont::DemiBold);
        setTextColor(count, &AppColors::textSecondary);
        facts->addWidget(count);
    }
    facts->addStretch(1);
    block->addLayout(facts);
    if (!_isLoadingStats && _statsError) {
        auto *error = new ErrorStateWidget(
            *_statsError, [this] { _retryStats(); }, QString::fromLatin1(ErrorStateWidget::errorIcon), fresh);
        error->setObjectName(QStringLiteral("profileStatsError"));
        block->addWidget(error);
    }
    column->addLayout(block);

    delete _columnLayout->replaceWidget(_header, fresh); // the old widget's layout item
    // Deleted later because the call may come from inside the old header: its retry button runs
    // _retryStats, which leads here. Until then it is hidden, so the two headers are not seen
    // together.
    _header->deleteLater();
    _header->hide();
    _header = fresh;
    placeOverlay();
}

// The texts of the present header in a fixed order. Lines that are not shown, such as a private
// address or the count during loading, are left out, so a text's position in the list may vary.
QStringList UserProfileScreen::headerTexts() const
{
    QStringList texts;
    for (const QString &name :
         {QStringLiteral("profileName"), QStringLiteral("profileHandle"), QStringLiteral("profileEmail"),
          QStringLiteral("profileJoined"), QStringLiteral("profileFriendCount")})
        if (auto *label = _header->findChild<QLabel *>(name))
            texts.append(label->text());
    return texts;
}

// The row waits until the first status check has ended and again during each friend action.
// Waiting takes precedence over the block, so a blocked user's unblock button also appears only
// after that check.
void UserProfileScreen::updateActionRow()
{
    _actionRow->show(_friendStatus, !_friendStatusChecked || _isActionLoading, _blocked);
}

// Redraws first, so the tab changes at once, and then reads the liked posts on their first
// showing. An empty list is asked for again on each later visit, since it does not tell whether it
// was ever read.
void UserProfileScreen::onTabChanged(int index)
{
    updateTabContent();
    if (index == 1 && _likedPosts.isEmpty() && !_isLoadingLiked)
        startDetached(_loadLikedPosts(), QStringLiteral("liked posts"));
}

// An edit, a deletion or a block made anywhere reaches both tabs; the tab shown
// changes the cards it concerns.
void UserProfileScreen::followPostListChange(const PostListChange &change)
{
    // Both lists are changed, also the one not shown, so that it is right when its tab is opened.
    // Only the shown tab has cards to redraw.
    for (const Tab tab : {Tab::posts, Tab::liked}) {
        const QList<Post> &posts = tab == Tab::posts ? _posts : _likedPosts;
        const PostListChange::Effect effect = change.applyTo(tab == Tab::posts ? _posts : _likedPosts);
        if (effect.isEmpty() || tab != shownTab())
            continue;
        // A removal shifts the positions of the posts behind it, and replaceCard relies on cards
        // and posts having equal positions, so the tab is built anew.
        if (change.removes()) {
            updateTabContent();
            continue;
        }
        // A replacement keeps the positions, so only the cards concerned are exchanged and the
        // others stay as they are.
        for (const int index : effect.replaced)
            replaceCard(tab, posts.at(index).id);
    }
}

void UserProfileScreen::followBlockedAuthors(bool unblocked)
{
    // The user's own posts lose only the quotes of blocked authors.
    const bool postsChanged = _blockedAuthors.dropFrom(_posts);
    // Each list is filtered in a statement of its own; joined in one condition with ||, the second
    // would be skipped whenever the first had changed.
    const bool likedChanged = _blockedAuthors.dropFrom(_likedPosts);
    if ((postsChanged && shownTab() == Tab::posts) || (likedChanged && shownTab() == Tab::liked))
        updateTabContent();
    // A block only takes posts away, which the lists here can do alone. After an unblock the posts
    // dropped earlier are no longer in the lists and must come from the server.
    if (!unblocked)
        return;
    // Forgotten before the reads start, so that they do not return what was kept from the time of
    // the block.
    PostService::forgetUserListReads(_user.id);
    startDetached(_loadUserPosts(), QStringLiteral("user posts after an unblock"));
    if (likedPostsRead())
        startDetached(_loadLikedPosts(), QStringLiteral("liked posts after an unblock"));
}

// Tells whether the liked posts are worth reading again: the tab is open or an earlier read
// brought some. Otherwise they wait until the tab is first opened.
bool UserProfileScreen::likedPostsRead() const
{
    return shownTab() == Tab::liked || !_likedPosts.isEmpty();
}

UserProfileScreen::Tab UserProfileScreen::shownTab() const
{
    // Index 1 is the liked tab, by the order in which buildPage adds them; the same number stands
    // in onTabChanged.
    return _tabs->currentIndex() == 1 ? Tab::liked : Tab::posts;
}

// Builds the content of the shown tab anew. The first matching state wins: loading, then blocked,
// then empty or hidden, then the list. The blocked and hidden notices belong to the posts tab
// only. The kind is recorded as a word, which replaceCard reads to learn whether there are cards.
void UserProfileScreen::updateTabContent()
{
    const Tab tab = shownTab();
    auto *layout = static_cast<QVBoxLayout *>(_tabContent->layout());
    // Spacers are layout items without a widget, so the item is deleted in any case and the widget
    // only if there is one. Deletion waits for the event loop because a card in the old content
    // may have caused this call.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // The old cards still exist for a moment, so they are dropped from the list at once and
    // cards() cannot return them.
    _cards.clear();
    if (isLoading(tab)) {
        _tabContentKind = QStringLiteral("loading");
        auto *spinner = new ProgressRing(_tabContent, 28, 3);
        spinner->setColor(AppColors::accent());
        layout->addSpacing(32);
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    // Nothing of a user the signed-in user blocked is shown: the page says why.
    if (tab == Tab::posts && _blocked) {
        _tabContentKind = QStringLiteral("blocked");
        auto *blocked = new EmptyStateWidget(QStringLiteral("assets/icons/block.svg"), QStringLiteral("已屏蔽该用户"),
                                             std::nullopt, 48, _tabContent);
        blocked->setContentsMargins(32, 32, 32, 32);
        layout->addWidget(blocked);
        return;
    }
    const QList<Post> &shown = posts(tab);
    if (shown.isEmpty()) {
        // The posts list is empty in both cases; this mark, set from the server's refusal,
        // separates "only friends may see" from "nothing posted yet".
        const bool hidden = tab == Tab::posts && _postsHidden;
        _tabContentKind = hidden ? QStringLiteral("hidden") : QStringLiteral("empty");
        auto *empty = tab == Tab::liked
                          ? new EmptyStateWidget(QStringLiteral("assets/icons/heart_outline.svg"),
                                                 QStringLiteral("还没有喜欢的帖子"), std::nullopt, 48, _tabContent)
                      : hidden ? new EmptyStateWidget(QStringLiteral("assets/icons/lock.svg"),
                                                      QStringLiteral("仅好友可见"), std::nullopt, 48, _tabContent)
                               : new EmptyStateWidget(QStringLiteral("assets/icons/article_outlined.svg"),
                                                      QStringLiteral("还没有发布帖子"),
                                                      QStringLiteral("TA 的新动态会出现在这里"), 48, _tabContent);
        empty->setContentsMargins(32, 32, 32, 32);
        layout->addWidget(empty);
        return;
    }
    _tabContentKind = QStringLiteral("list");
    layout->addSpacing(8);
    // The cards are appended in the order of the posts, so card i shows post i. replaceCard
    // depends on this.
    for (const Post &post : shown) {
        PostCard *card = buildCard(post, tab);
        _cards.append(card);
        layout->addWidget(card);
    }
}

PostCard *UserProfileScreen::buildCard(const Post &post, Tab list)
{
    // The callbacks keep only the id. Loads replace the lists and a card may outlast the post it
    // was built from, so a reference to the post could not be kept.
    const qint64 postId = post.id;
    PostCard::Callbacks callbacks;
    // Opening a post gives a task with a result, while startDetached is given one without. The
    // small coroutine in between awaits it and drops the result; it takes the task as a parameter,
    // which is kept in its frame, and captures nothing.
    callbacks.onTap = [this, postId] {
        if (Navigator *navigator = Navigator::of(this))
            startDetached(
                [](QCoro::Task<QVariant> pushing) -> QCoro::Task<> {
                    co_await std::move(pushing);
                }(navigator->pushNamed(QStringLiteral("/post/") + QString::number(postId))),
                QStringLiteral("open post"));
    };
    callbacks.onLike = [this, postId, list] { startDetached(_togglePostLike(postId, list), QStringLiteral("like")); };
    // The card gets a function for the list instead of a copy, so it sees the posts as they are
    // when it asks.
    return new PostCard(
        post, std::move(callbacks), [this, list] { return posts(list); }, PostCard::appServices(), _tabContent);
}

// Exchanges the card of one post and leaves the rest of the tab alone. It does nothing if the list
// is not the one shown or the tab shows a spinner or a notice; the changed post is then drawn by
// the next updateTabContent.
void UserProfileScreen::replaceCard(Tab list, qint64 postId)
{
    if (list != shownTab() || _tabContentKind != QLatin1String("list"))
        return;
    const QList<Post> &shown = posts(list);
    for (int i = 0; i < _cards.size() && i < shown.size(); ++i) {
        PostCard *old = _cards.at(i);
        // Card and post must both carry the id at the same position. If they no longer agree, that
        // position is passed over, so a card is never replaced by one for another post.
        if (!old || old->post().id != postId || shown.at(i).id != postId)
            continue;
        PostCard *fresh = buildCard(shown.at(i), list);
        delete _tabContent->layout()->replaceWidget(old, fresh); // the old widget's layout item
        old->hide();
        // The old card may be the one whose like button was just pressed, so it is not deleted on
        // the spot.
        old->deleteLater();
        // Puts the new card at the same index, which keeps cards and posts in step for the next
        // replacement.
        _cards[i] = fresh;
    }
}

// Leaves out cards that have been destroyed since, which their QPointer shows as null.
QList<PostCard *> UserProfileScreen::cards() const
{
    QList<PostCard *> shown;
    for (const QPointer<PostCard> &card : _cards)
        if (card)
            shown.append(card);
    return shown;
}

// Opens one picture in the viewer. Nothing happens if the reference resolves to an empty address
// or the page has no navigator. The viewer gets a list with this single picture, starting at index
// 0.
void UserProfileScreen::openPicture(const std::optional<QString> &reference)
{
    const QString url = ImageUtils::resolveUrl(reference);
    Navigator *navigator = Navigator::of(this);
    if (url.isEmpty() || !navigator)
        return;
    startDetached([](QCoro::Task<QVariant> pushing)
                      -> QCoro::Task<> { co_await std::move(pushing); }(navigator->push(std::make_unique<PageRoute>(
                          RouteSettings{QStringLiteral("/image-viewer")},
                          [url] { return static_cast<QWidget *>(new MediaViewer::ImageViewerScreen({url}, 0)); }))),
                  QStringLiteral("open picture"));
}

// Centres the ring and the note near the top of the scroll area, just below the bar. It runs on
// show, on resize, after a new header and whenever the two change, as no layout moves them.
void UserProfileScreen::placeOverlay()
{
    if (!_refreshRing)
        return;
    const int top = _scroll->geometry().top();
    // On a page 400 wide, a ring 24 wide gets x = (400 - 24) / 2 = 188.
    _refreshRing->move((width() - _refreshRing->width()) / 2, top + 14);
    // The label must take the size of its text first, since the next line centres it by its width.
    _refreshNote->adjustSize();
    _refreshNote->move((width() - _refreshNote->width()) / 2, top + 16);
    // Raised last, so that both lie above the scroll area they share the page with.
    _refreshRing->raise();
    _refreshNote->raise();
}

// Shows either the ring, while a refresh runs, or the note, once it is done; the two are never
// shown together.
void UserProfileScreen::showRefreshNote(bool done)
{
    _refreshRing->setVisible(!done);
    _refreshNote->setVisible(done);
    placeOverlay();
    // The note hides itself after 1.2 seconds. Naming it as the timer's context drops the call if
    // the page, and the note with it, is destroyed before then.
    if (done)
        QTimer::singleShot(1200, _refreshNote, [note = _refreshNote] { note->hide(); });
}
