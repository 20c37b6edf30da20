/*
 * Keeps one comment section, of a post or an event, in step with the server and with changes made
 * elsewhere in the app. Actions that call the server update the state, await the request, check
 * that the notifier still exists and is mounted, and then merge the answer into the state as it is
 * by then. _key selects the service in the request methods, and the reading methods turn the
 * answers into comments. CommentTree computes changed lists, which setState() puts in place.
 * _activeNotifiers is shared by the sections and lets a change to the blocked users reach the open
 * ones.
 */
#include "providers/comments/comment_notifier.h"

#include "platform/async/task_helpers.h"
#include "platform/json/lenient_json.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "providers/auth/account_scope.h"
#include "providers/auth/auth_provider.h"
#include "providers/blocking/blocking_providers.h"
#include "providers/comments/comment_tree.h"
#include "providers/comments/local_comment_ids.h"
#include "providers/comments/post_comment_counts.h"
#include "providers/feed/post_interaction_notifier.h"
#include "services/api/api_failure_message.h"
#include "services/api/api_response_reader.h"
#include "services/api/posts/comment_service.h"
#include "services/chat/send_sound.h"
#include "utils/app_date_utils.h"

#include <QHash>
#include <QPointer>

#include <algorithm>

namespace {

const QString loadFailed = QStringLiteral("评论加载失败");
const QString sendFailed = QStringLiteral("评论发送失败");
const QString deleteFailed = QStringLiteral("删除失败，请重试");
const QString likeFailed = QStringLiteral("操作失败，请重试");

std::vector<Comment> toVector(const QList<Comment> &list)
{
    return std::vector<Comment>(list.begin(), list.end());
}

// Takes the set by value, so the insertion changes a copy and the set inside the current state
// stays as it was. without() works the same way.
QSet<qint64> with(QSet<qint64> ids, qint64 id)
{
    ids.insert(id);
    return ids;
}

QSet<qint64> without(QSet<qint64> ids, qint64 id)
{
    ids.remove(id);
    return ids;
}

} // namespace

const ProviderFamily<StateNotifierProvider<CommentNotifier>, CommentSectionKey>
    commentProvider([](Ref &ref, const CommentSectionKey &key) {
        // The section holds the signed-in user's own comments and their likes: another account starts afresh.
        disposeWhenAccountChanges(ref);
        // Copying the user once is enough: an account change disposes the section, and a changed
        // name or picture of the same user arrives through showFaceOf().
        std::optional<User> user;
        if (const std::shared_ptr<const User> signedIn = ref.read(authProvider).user)
            user = *signedIn;
        // Construction starts the first page load before any blocked users are known here.
        // hideCommentsFrom() therefore both filters what the state holds and keeps the ids for
        // pages read later.
        auto notifier = std::make_unique<CommentNotifier>(key, std::move(user));
        // Later changes of the block list reach the section from the block list's side.
        if (ref.container().isBuilt(blockedUsersProvider))
            notifier->hideCommentsFrom(ref.container().read(blockedUsersProvider).ids());
        return notifier;
    });

CommentNotifier::CommentNotifier(CommentSectionKey key, std::optional<User> user, Clock &clock)
    : StateNotifier<CommentState>(CommentState::initial()), _key(std::move(key)), _user(std::move(user)), _clock(clock)
{
    // From here on the section is reachable through the static methods that walk _activeNotifiers,
    // so dispose() and the destructor both have to take it out again.
    _activeNotifiers.push_back(this);
    connect(&PostInteractionNotifier::instance(), &PostInteractionNotifier::onPostListChange, this,
            [this](const PostListChange &change) {
        if (const std::optional<User> renamed = change.renamedAuthor())
            showFaceOf(*renamed);
    });
    // Nobody awaits this load. Its outcome shows only in the state, as comments or as an error
    // with loadFailed set.
    startDetached(loadComments(), QStringLiteral("CommentNotifier first page"));
}

CommentNotifier::~CommentNotifier()
{
    // Covers a notifier destroyed without dispose(). After a dispose() the entry is already gone
    // and erasing finds nothing.
    std::erase(_activeNotifiers, this);
}

void CommentNotifier::dispose()
{
    // Leaves the list and drops the signal before the base class disposes, so neither a block nor
    // a rename is delivered to a section that can no longer change its state.
    std::erase(_activeNotifiers, this);
    disconnect(&PostInteractionNotifier::instance(), nullptr, this, nullptr);
    StateNotifier<CommentState>::dispose();
}

QList<CommentNotifier *> CommentNotifier::activeNotifiers()
{
    // The list is a copy, but the pointers in it own nothing and hold only while the notifiers
    // live.
    return QList<CommentNotifier *>(_activeNotifiers.begin(), _activeNotifiers.end());
}

// ---- requests ----

QCoro::Task<RawApiResponse> CommentNotifier::_requestPage(int page)
{
    // A key that is not a post's goes to the event service, here and in the request methods below.
    if (_key.isPost())
        return CommentService::instance().getComments(_key.targetId, page);
    return _comic.getEventComments(_key.targetId, page);
}

QCoro::Task<RawApiResponse> CommentNotifier::_requestReplies(qint64 parentId, int page)
{
    // For an event the parent's id alone names the thread, while a post's request carries the
    // post's id as well.
    if (_key.isPost())
        return CommentService::instance().getReplies(_key.targetId, parentId, page);
    return _comic.getCommentReplies(parentId, page);
}

QCoro::Task<RawApiResponse> CommentNotifier::_requestCreate(QString content, std::optional<qint64> parentId,
                                                            std::optional<qint64> replyToUserId)
{
    if (_key.isPost())
        return CommentService::instance().createComment(_key.targetId, std::move(content), parentId, replyToUserId);
    return _comic.postEventComment(_key.targetId, std::move(content), parentId, replyToUserId);
}

QCoro::Task<RawApiResponse> CommentNotifier::_requestDelete(qint64 commentId)
{
    if (_key.isPost())
        return CommentService::instance().deleteComment(commentId);
    return _comic.deleteComment(commentId);
}

QCoro::Task<RawApiResponse> CommentNotifier::_requestLike(qint64 commentId, bool wasLiked)
{
    if (!_key.isPost())
        return _comic.likeComment(commentId); // the server toggles
    // `wasLiked` is the flag from before the optimistic flip, so a comment that was liked until
    // the tap is now unliked.
    if (wasLiked)
        return CommentService::instance().unlikeComment(commentId);
    return CommentService::instance().likeComment(commentId);
}

// ---- reading answers ----

std::optional<CommentNotifier::PageRead> CommentNotifier::_readPage(const RawApiResponse &answer)
{
    // Nothing is returned when there is no body at all, which differs from a body with an empty
    // list: the first page treats it as a failure and loadMore() as the end of paging.
    if (!answer.data || answer.data->isNull() || answer.data->isUndefined())
        return std::nullopt;
    PageRead read;
    read.comments = toVector(ApiResponseReader::recordsFrom<Comment>(*answer.data, {QStringLiteral("comments")}));
    if (answer.data->isObject()) {
        const QJsonValue total = answer.data->toObject().value(QLatin1String("total"));
        // A total can be a number, present but unreadable, or absent. The last two both leave
        // read.total unset, so totalPresent keeps them apart for the paging limit.
        read.totalPresent = !total.isNull() && !total.isUndefined();
        read.total = LenientJson::toOptionalInt(total);
    }
    return read;
}

CommentNotifier::ReplyPage CommentNotifier::_readReplies(const RawApiResponse &answer) const
{
    if (!answer.success || !answer.data || answer.data->isNull() || answer.data->isUndefined())
        return {};
    // Post threads list their replies under "comments", event threads under "replies"; either is read.
    const QStringList keys = _key.isPost() ? QStringList{QStringLiteral("comments"), QStringLiteral("replies")}
                                           : QStringList{QStringLiteral("replies"), QStringLiteral("comments")};
    const ApiPage<Comment> page = ApiResponseReader::pageFrom<Comment>(*answer.data, keys);
    return {toVector(page.items), page.hasMore};
}

// ---- top-level pages ----

QCoro::Task<> CommentNotifier::loadComments()
{
    if (!mounted())
        co_return;
    if (_key.targetType != CommentSectionKey::postType && _key.targetType != CommentSectionKey::comicType)
        logLine(QStringLiteral("CommentNotifier"), QStringLiteral("⚠️ Unknown targetType \"") + _key.targetType
                                                       + QStringLiteral("\" — falling back to comic API"));
    QCoro::Task<bool> loading = _loadFirstPage(false);
    co_await std::move(loading);
}

QCoro::Task<bool> CommentNotifier::refresh()
{
    // isLoading is shared by first and further pages, so a refresh asked for during either returns
    // false without sending anything.
    if (!mounted() || state().isLoading)
        co_return false;
    // Must come before the request, so that the reload is not answered from the reads kept for
    // this post.
    if (_key.isPost())
        CommentService::instance().invalidateCommentReads(_key.targetId);
    QCoro::Task<bool> loading = _loadFirstPage(true);
    co_return co_await std::move(loading);
}

QCoro::Task<bool> CommentNotifier::_loadFirstPage(bool replacing)
{
    // `replacing` is false for the opening load and true for a refresh. It only changes what
    // _mergeFirstPage() keeps of the comments already shown; the request and the handling of
    // failures are the same.
    setState(state().copyWith({.isLoading = true, .clearError = true, .loadFailed = false}));
    // The notifier can be destroyed while the request runs, which `self` shows, or disposed and
    // not yet deleted, which mounted() shows. `self` has to be tested first, since mounted() on a
    // destroyed object would read freed memory. The other requests below follow the same pattern.
    QPointer<CommentNotifier> self(this);
    try {
        QCoro::Task<RawApiResponse> request = _requestPage(1);
        const RawApiResponse answer = co_await std::move(request);
        if (!self || !mounted())
            co_return false;
        const std::optional<PageRead> read = answer.success ? _readPage(answer) : std::nullopt;
        if (!read) {
            // A refused or empty answer is a failure, not a post without comments.
            _failFirstPage(apiFailureMessage(answer, loadFailed));
            co_return false;
        }
        const qint64 count = qint64(read->comments.size());
        // With 10 comments read and a total of 25, 10 < 25 leaves more to load. A total that is
        // present but unreadable gives the limit 11, which keeps paging on, and an absent one
        // gives 0, which ends it. The count is taken before _visible() removes blocked authors,
        // because the total knows nothing of that filter.
        const qint64 limit = read->total ? *read->total : (read->totalPresent ? count + 1 : 0);
        setState(state().copyWith({.comments = _mergeFirstPage(_visible(read->comments), replacing),
                                   .isLoading = false,
                                   .hasMore = count < limit,
                                   .page = 1,
                                   .clearError = true,
                                   .loadFailed = false}));
        co_return true;
    } catch (...) {
        writeLogLine(QStringLiteral("CommentNotifier load error: ") + currentExceptionText());
        if (self && mounted())
            _failFirstPage(loadFailed);
    }
    co_return false;
}

void CommentNotifier::_failFirstPage(const QString &message)
{
    // The comments are not touched, so after a failed refresh the former list is still there
    // beside the error.
    setState(state().copyWith({.isLoading = false, .error = message, .loadFailed = true}));
}

// The first page in front of what stays: comments written here and not yet
// confirmed, and on the first load also comments the page does not hold. A
// reload keeps the replies already shown under threads that stay open.
std::vector<Comment> CommentNotifier::_mergeFirstPage(const std::vector<Comment> &fetched, bool replacing) const
{
    // These pointers go into the current state's list. They stay valid because the caller sets the
    // new state only after the merge has returned.
    QHash<qint64, const Comment *> shown;
    for (const Comment &comment : state().comments)
        shown.insert(comment.id, &comment);
    std::vector<Comment> comments;
    // Suppose a local comment, 7 and 5 are shown and the page holds 7 and 6. The first load gives
    // local, 5, 7, 6, while a refresh gives local, 7, 6, because 5 is no longer on the page.
    for (const Comment &comment : state().comments) {
        const bool onPage = std::any_of(fetched.begin(), fetched.end(),
                                        [&comment](const Comment &other) { return other.id == comment.id; });
        if (LocalCommentIds::isLocal(comment.id) || (!replacing && !onPage))
            comments.push_back(comment);
    }
    for (const Comment &comment : fetched) {
        const Comment *before = shown.value(comment.id);
        // Only the replies and their paging come from the shown copy. Text, likes and the other
        // fields are the fetched ones, so the refresh still brings them up to date.
        if (replacing && before && state().expandedReplies.contains(comment.id))
            comments.push_back(comment.copyWith({.replies = before->replies,
                                                 .repliesHasMore = before->repliesHasMore,
                                                 .repliesPage = before->repliesPage}));
        else
            comments.push_back(comment);
    }
    return comments;
}

QCoro::Task<> CommentNotifier::loadMore()
{
    // Nothing is asked while a first page or another further page is loading, so repeated scroll
    // events lead to one request.
    if (!state().hasMore || state().isLoading)
        co_return;
    setState(state().copyWith({.isLoading = true, .clearError = true}));
    // The state's page moves on only when an answer has been read. After an exception it is
    // unchanged, and the next call asks for the same page again.
    const int page = state().page;
    QPointer<CommentNotifier> self(this);
    try {
        QCoro::Task<RawApiResponse> request = _requestPage(page + 1);
        const RawApiResponse answer = co_await std::move(request);
        if (!self || !mounted())
            co_return;
        const std::optional<PageRead> read = _readPage(answer);
        // An answer without a body ends paging, so further scrolling does not keep asking for it.
        if (!read) {
            setState(state().copyWith({.isLoading = false, .hasMore = false}));
            co_return;
        }
        // With 10 shown, 10 read and a total of 25, 20 < 25 keeps paging on; 5 more make 25 and
        // end it. Unreadable and absent totals are handled as on the first page.
        const qint64 loaded = qint64(state().comments.size() + read->comments.size());
        const qint64 limit = read->total ? *read->total : (read->totalPresent ? loaded + 1 : 0);
        // A comment written since the last page shifts the server's pages: one already shown is not shown twice.
        setState(state().copyWith({.comments = CommentTree::appendUnique(state().comments, _visible(read->comments)),
                                   .isLoading = false,
                                   .hasMore = loaded < limit,
                                   .page = page + 1}));
    } catch (...) {
        writeLogLine(QStringLiteral("CommentNotifier loadMore error: ") + currentExceptionText());
        if (self && mounted())
            setState(state().copyWith({.isLoading = false}));
    }
}

// ---- sending ----

Comment CommentNotifier::_optimisticComment(const QString &content, std::optional<qint64> parentId) const
{
    Comment comment;
    // The local id marks the comment as unconfirmed. isLocal() recognises it, which lets merges
    // and reloaded threads keep the comment, and it is the handle for replacing or removing it
    // once the answer is in.
    comment.id = LocalCommentIds::shared().next(_clock.nowMs());
    comment.content = content;
    // Converts to Beijing's offset without moving the instant: the same moment is only written
    // with another clock time.
    comment.createdAt = _clock.now().toOffsetFromUtc(AppDateUtils::beijingOffsetSeconds);
    comment.parentId = parentId;
    comment.postId = _key.targetId;
    // Read from the state, so this method has to run before submitComment() clears the reply
    // target.
    comment.replyToUserId = state().replyingToUserId;
    comment.user = _user;
    comment.userId = _user ? _user->id : 0;
    return comment;
}

QCoro::Task<std::optional<QString>> CommentNotifier::submitComment(QString text)
{
    const QString content = text.trimmed();
    // The result is the failure message, or nothing. Nothing also comes back for blank text, for a
    // send already under way and for a section that went away meanwhile, so it does not prove that
    // a comment was stored.
    if (content.isEmpty() || state().isSending)
        co_return std::nullopt;
    std::optional<qint64> parentId;
    // The state keeps the reply target as text. If it is not a number, parentId stays unset and
    // the comment goes out as a top-level one.
    if (state().replyingToId) {
        bool ok = false;
        const qint64 id = state().replyingToId->toLongLong(&ok);
        if (ok)
            parentId = id;
    }
    // Copied now, because the state change for a reply clears the target before the request is
    // built.
    const std::optional<qint64> replyToUserId = state().replyingToUserId;
    SendSound::start();

    const Comment optimistic = _optimisticComment(content, parentId);
    // A top-level comment is shown at the front of the list, ahead of the pages already loaded.
    if (!parentId) {
        std::vector<Comment> comments{optimistic};
        comments.insert(comments.end(), state().comments.begin(), state().comments.end());
        setState(state().copyWith({.comments = std::move(comments), .isSending = true, .clearError = true}));
    } else {
        // If appendReply() gives no list, the shown one stays as it is. The reply target is
        // cleared at once and not on success, so text written next goes to the top level unless
        // startReply() is called again.
        setState(state().copyWith(
            {.comments = CommentTree::appendReply(state().comments, *parentId, optimistic).value_or(state().comments),
             .isSending = true,
             .clearError = true,
             .clearReplyingToId = true,
             .clearReplyingToName = true,
             .clearReplyingToUserId = true}));
    }

    QPointer<CommentNotifier> self(this);
    try {
        QCoro::Task<RawApiResponse> request = _requestCreate(content, parentId, replyToUserId);
        const RawApiResponse answer = co_await std::move(request);
        if (!self || !mounted())
            co_return std::nullopt;
        if (answer.success && answer.data) {
            const QJsonValue stored =
                answer.data->isObject() ? answer.data->toObject().value(QLatin1String("comment")) : QJsonValue();
            // A success that does not carry the stored comment still counts as sent: the
            // optimistic comment stays in the list under its local id, and the post's count goes
            // up by one.
            if (stored.isNull() || stored.isUndefined()) {
                setState(state().copyWith({.isSending = false}));
                _countOnPost(1);
                co_return std::nullopt;
            }
            // Also ends isSending, in the same state change that swaps in the server's comment
            // with its real id.
            _replaceOptimisticComment(optimistic.id, ApiResponseReader::recordFrom<Comment>(stored));
            _countOnPost(1);
            co_return std::nullopt;
        }
        const QString message = apiFailureMessage(answer, sendFailed);
        // The comment is taken out before the error is set, so the state that reports the failure
        // no longer shows it.
        _removeOptimisticComment(optimistic.id, parentId);
        setState(state().copyWith({.isSending = false, .error = message}));
        co_return message;
    } catch (...) {
        writeLogLine(QStringLiteral("CommentNotifier submit error: ") + currentExceptionText());
        if (self && mounted()) {
            _removeOptimisticComment(optimistic.id, parentId);
            setState(state().copyWith({.isSending = false, .error = sendFailed}));
        }
        co_return sendFailed;
    }
}

void CommentNotifier::_replaceOptimisticComment(qint64 localId, const Comment &stored)
{
    // The lookup runs on the list as it is after the request, which may have been reloaded
    // meanwhile. If update() gives nothing, the unset optional leaves the comments unchanged and
    // only isSending is cleared.
    const std::optional<std::vector<Comment>> replaced =
        CommentTree::update(state().comments, localId, [&stored](const Comment &) { return stored; });
    setState(state().copyWith({.comments = replaced, .isSending = false}));
}

void CommentNotifier::_removeOptimisticComment(qint64 localId, std::optional<qint64> parentId)
{
    // Leaves isSending alone; both callers clear it together with setting the error.
    if (std::optional<std::vector<Comment>> left = CommentTree::removeLocal(state().comments, localId, parentId))
        setState(state().copyWith({.comments = std::move(left)}));
}

// ---- reply target ----

void CommentNotifier::startReply(QString commentId, QString name, std::optional<qint64> userId)
{
    // An unset user id on its own would mean "unchanged" to copyWith(), and the user of an earlier
    // reply target would remain. The clear flag is therefore set exactly when no id is given.
    setState(state().copyWith({.replyingToId = commentId,
                               .replyingToName = std::move(name),
                               .replyingToUserId = userId,
                               .clearReplyingToUserId = !userId}));
    bool ok = false;
    const qint64 id = commentId.toLongLong(&ok);
    // Answering a collapsed thread opens it and loads its replies. One already expanded is left
    // alone, which keeps the further pages loaded in it.
    if (ok && !state().expandedReplies.contains(id))
        startDetached(loadReplies(id), QStringLiteral("CommentNotifier replies"));
}

void CommentNotifier::cancelReply()
{
    setState(state().copyWith({.clearReplyingToId = true, .clearReplyingToName = true, .clearReplyingToUserId = true}));
}

// ---- reply threads ----

QCoro::Task<> CommentNotifier::toggleExpandReplies(qint64 commentId)
{
    // Collapsing only takes the id out of expandedReplies, while the replies stay in the tree.
    // Opening the thread again goes through loadReplies(), which asks the server afresh.
    if (state().expandedReplies.contains(commentId)) {
        setState(state().copyWith(
            {.comments = state().comments, .expandedReplies = without(state().expandedReplies, commentId)}));
        co_return;
    }
    QCoro::Task<> loading = loadReplies(commentId);
    co_await std::move(loading);
}

QCoro::Task<> CommentNotifier::loadReplies(qint64 commentId)
{
    // The thread counts as open before its replies arrive. If the request throws, the handler
    // below takes the mark back and the thread is collapsed again.
    setState(state().copyWith({.expandedReplies = with(state().expandedReplies, commentId)}));
    QPointer<CommentNotifier> self(this);
    try {
        QCoro::Task<RawApiResponse> request = _requestReplies(commentId, 1);
        const RawApiResponse answer = co_await std::move(request);
        if (!self || !mounted())
            co_return;
        const ReplyPage page = _readReplies(answer);
        // Works on the state after the request and not on a copy from before it, so a reply
        // written while the request ran is found in parent.replies.
        const std::optional<std::vector<Comment>> comments = CommentTree::update(state().comments, commentId,
                                                                                 [this, &page](const Comment &parent) {
            std::vector<Comment> replies = _visible(page.replies);
            // Replies written here and not yet confirmed stay at the end of the thread.
            for (const Comment &reply : parent.replies) {
                if (LocalCommentIds::isLocal(reply.id))
                    replies.push_back(reply);
            }
            // The fresh first page replaces the confirmed replies of the whole thread, further
            // pages included. repliesPage goes back to 1 with it, so that loadMoreReplies()
            // continues with page 2.
            return parent.copyWith({.replies = std::move(replies), .repliesHasMore = page.hasMore, .repliesPage = 1});
        });
        setState(state().copyWith({.comments = comments}));
    } catch (...) {
        writeLogLine(QStringLiteral("CommentNotifier replies error: ") + currentExceptionText());
        if (self && mounted())
            setState(state().copyWith({.expandedReplies = without(state().expandedReplies, commentId)}));
    }
}

QCoro::Task<> CommentNotifier::loadMoreReplies(qint64 commentId)
{
    const auto parent = std::find_if(state().comments.begin(), state().comments.end(),
                                     [commentId](const Comment &c) { return c.id == commentId; });
    // The mark in loadingRepliesIds is kept for each thread: a second request for the same one is
    // turned away, while other threads can load at the same time. Only top-level comments are
    // searched, so a reply's id does nothing here.
    if (parent == state().comments.end() || !parent->repliesHasMore || state().loadingRepliesIds.contains(commentId))
        co_return;
    // Has to be read before setState(), since `parent` points into the list of the state that is
    // about to be replaced.
    const qint64 page = parent->repliesPage + 1;
    setState(state().copyWith({.loadingRepliesIds = with(state().loadingRepliesIds, commentId)}));
    QPointer<CommentNotifier> self(this);
    try {
        QCoro::Task<RawApiResponse> request = _requestReplies(commentId, int(page));
        const RawApiResponse answer = co_await std::move(request);
        if (!self || !mounted())
            co_return;
        const ReplyPage fetched = _readReplies(answer);
        const std::optional<std::vector<Comment>> comments =
            CommentTree::update(state().comments, commentId, [this, &fetched, page](const Comment &current) {
                std::vector<Comment> replies = current.replies;
                const std::vector<Comment> shown = _visible(fetched.replies);
                replies.insert(replies.end(), shown.begin(), shown.end());
                return current.copyWith(
                    {.replies = std::move(replies), .repliesHasMore = fetched.hasMore, .repliesPage = page});
            });
        // The new replies and the end of the loading mark go out in one state change, so no state
        // shows the longer thread as still loading.
        setState(state().copyWith(
            {.comments = comments, .loadingRepliesIds = without(state().loadingRepliesIds, commentId)}));
    } catch (...) {
        writeLogLine(QStringLiteral("CommentNotifier more replies error: ") + currentExceptionText());
        if (self && mounted())
            setState(state().copyWith({.loadingRepliesIds = without(state().loadingRepliesIds, commentId)}));
    }
}

// ---- deleting ----

QCoro::Task<bool> CommentNotifier::deleteComment(qint64 commentId)
{
    // Comes before the lookup below, because a new state would leave the pointer that find()
    // returns without its list.
    setState(state().copyWith({.clearError = true}));
    // A top-level comment leaves with its thread.
    const Comment *shown = CommentTree::find(state().comments, commentId);
    // Worked out while the comment is still in the tree. A top-level comment with 4 replies takes
    // 5 off the post's count; a reply, or a comment not found in the list, takes 1.
    const qint64 leaving = shown && !shown->parentId ? 1 + shown->replyCount : 1;
    QPointer<CommentNotifier> self(this);
    try {
        QCoro::Task<RawApiResponse> request = _requestDelete(commentId);
        const RawApiResponse answer = co_await std::move(request);
        // There is no state left to change, but the caller still learns whether the server deleted
        // the comment.
        if (!self || !mounted())
            co_return answer.success;
        if (answer.success) {
            // The comment leaves the list only after the server has agreed, so a failed delete,
            // unlike a failed send or like, has nothing to undo.
            _removeDeletedComment(commentId);
            _countOnPost(-leaving);
            co_return true;
        }
        setState(state().copyWith({.error = apiFailureMessage(answer, deleteFailed)}));
    } catch (...) {
        writeLogLine(QStringLiteral("CommentNotifier delete error: ") + currentExceptionText());
        if (self && mounted())
            setState(state().copyWith({.error = deleteFailed}));
    }
    co_return false;
}

void CommentNotifier::_removeDeletedComment(qint64 commentId)
{
    if (std::optional<std::vector<Comment>> left = CommentTree::removeDeleted(state().comments, commentId))
        setState(state().copyWith({.comments = std::move(left)}));
}

// ---- likes ----

QCoro::Task<std::optional<QString>> CommentNotifier::toggleLike(qint64 commentId)
{
    // One like request per comment at a time. A second tap before the answer is dropped, since its
    // delta and a rollback of the first would otherwise mix.
    if (state().likingIds.contains(commentId))
        co_return std::nullopt;
    setState(state().copyWith({.clearError = true, .likingIds = with(state().likingIds, commentId)}));
    const Comment *comment = CommentTree::find(state().comments, commentId);
    if (!comment) {
        // The mark set just above has to come off on this path too, or later taps on this id would
        // be ignored.
        _releaseLike(commentId);
        co_return std::nullopt;
    }
    // Copied out of the comment now, because _applyLikeDelta() replaces the list that `comment`
    // points into. The request and the rollback both need the flag from before the flip.
    const bool wasLiked = comment->isLiked;
    const qint64 delta = wasLiked ? -1 : 1;
    _applyLikeDelta(commentId, !wasLiked, delta);

    QPointer<CommentNotifier> self(this);
    std::optional<QString> failure;
    try {
        QCoro::Task<RawApiResponse> request = _requestLike(commentId, wasLiked);
        const RawApiResponse answer = co_await std::move(request);
        if (!self || !mounted())
            co_return std::nullopt;
        if (!answer.success)
            failure = apiFailureMessage(answer, likeFailed);
    } catch (...) {
        writeLogLine(QStringLiteral("CommentNotifier like error: ") + currentExceptionText());
        if (!self || !mounted())
            co_return std::nullopt;
        failure = likeFailed;
    }
    // A refusal and an exception meet here with their message set. The optimistic flip is undone
    // first and the error is shown after it.
    if (failure) {
        _rollbackLikeMutation(commentId, wasLiked, delta);
        setState(state().copyWith({.error = failure}));
    }
    // Comes after the rollback, so the next toggle starts from the settled flag.
    _releaseLike(commentId);
    co_return failure;
}

void CommentNotifier::_applyLikeDelta(qint64 commentId, bool liked, qint64 delta)
{
    const std::optional<std::vector<Comment>> comments =
        CommentTree::update(state().comments, commentId, [liked, delta](const Comment &comment) {
            // The count is held at 0 or above: unliking a comment whose shown count is already 0
            // leaves 0 and not -1.
            return comment.copyWith({.isLiked = liked, .likeCount = std::max<qint64>(0, comment.likeCount + delta)});
        });
    setState(state().copyWith({.comments = comments}));
}

// Undone only while the comment still shows the optimistic flag.
void CommentNotifier::_rollbackLikeMutation(qint64 commentId, bool wasLiked, qint64 delta)
{
    const Comment *comment = CommentTree::find(state().comments, commentId);
    // A reload during the request may have brought the comment back with its old flag, or without
    // the comment at all. Taking the delta off then would correct a count that no longer contains
    // it.
    if (!comment || comment->isLiked == wasLiked)
        return;
    const std::optional<std::vector<Comment>> comments =
        CommentTree::update(state().comments, commentId, [wasLiked, delta](const Comment &current) {
            // Takes the delta back from the current count and does not restore the old one. If a
            // like moved 3 to 4 and 6 is shown by now, the rollback leaves 5.
            return current.copyWith({.isLiked = wasLiked, .likeCount = std::max<qint64>(0, current.likeCount - delta)});
        });
    setState(state().copyWith({.comments = comments}));
}

void CommentNotifier::_releaseLike(qint64 commentId)
{
    setState(state().copyWith({.likingIds = without(state().likingIds, commentId)}));
}

void CommentNotifier::_countOnPost(qint64 delta) const
{
    // Called only after the server has confirmed a new or deleted comment, so optimistic comments
    // do not move the post's count. For an event section it does nothing.
    if (_key.isPost())
        PostCommentCounts::instance().adjust(_key.targetId, delta);
}

// ---- blocking ----

void CommentNotifier::removeCommentsByUser(qint64 userId)
{
    // Filters the list shown now and nothing else. Pages read later are filtered by
    // _hiddenAuthors, which hideCommentsFrom() sets.
    setState(state().copyWith({.comments = CommentTree::removeByUser(state().comments, userId)}));
}

void CommentNotifier::showFaceOf(const User &user)
{
    // _user becomes the author of the next optimistic comment, so it needs the new face as much as
    // the comments already shown.
    if (_user && _user->id == user.id)
        _user = _user->withFaceOf(user);
    // When CommentTree gives no list back, no new state is set and listeners are not woken for
    // nothing.
    if (std::optional<CommentTree::Comments> renamed = CommentTree::showFaceOf(state().comments, user))
        setState(state().copyWith({.comments = std::move(*renamed)}));
}

void CommentNotifier::hideCommentsFrom(QSet<qint64> userIds)
{
    // Replaces the former set and does not add to it, so the caller passes all the hidden users
    // each time. An empty set stops the filtering of later pages, but comments already taken out
    // return only when their page is read again.
    _hiddenAuthors = std::move(userIds);
    if (!_hiddenAuthors.isEmpty())
        setState(state().copyWith({.comments = CommentTree::removeByUsers(state().comments, _hiddenAuthors)}));
}

void CommentNotifier::hideInActiveSections(const QSet<qint64> &userIds)
{
    // Hiding comments sets new states, and what listens to them may dispose or delete other
    // sections during the walk. A QPointer turns null for a deleted section, and mounted() leaves
    // out a disposed one.
    const std::vector<QPointer<CommentNotifier>> snapshot(_activeNotifiers.begin(), _activeNotifiers.end());
    for (const QPointer<CommentNotifier> &notifier : snapshot) {
        if (notifier && notifier->mounted())
            notifier->hideCommentsFrom(userIds);
    }
}

std::vector<Comment> CommentNotifier::_visible(const std::vector<Comment> &read) const
{
    // Pages of comments and of replies pass through here before they enter the state, so a blocked
    // author does not come back with a reload or a further page.
    return _hiddenAuthors.isEmpty() ? read : CommentTree::removeByUsers(read, _hiddenAuthors);
}

// Reaches every mounted section, whichever post or event it belongs to, and takes one user's
// comments out of what it shows. The sections' _hiddenAuthors are not changed.
void CommentNotifier::removeUserFromActiveSections(qint64 userId)
{
    // A snapshot: trees created or disposed meanwhile do not disturb the walk.
    const std::vector<QPointer<CommentNotifier>> snapshot(_activeNotifiers.begin(), _activeNotifiers.end());
    for (const QPointer<CommentNotifier> &notifier : snapshot) {
        if (notifier && notifier->mounted())
            notifier->removeCommentsByUser(userId);
    }
}
