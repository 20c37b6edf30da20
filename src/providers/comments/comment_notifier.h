#pragma once

#include "models/user.h"
#include "platform/async/clock.h"
#include "platform/providers/provider_family.h"
#include "platform/providers/state_notifier.h"
#include "platform/providers/state_notifier_provider.h"
#include "providers/comments/comment_section_key.h"
#include "providers/comments/comment_state.h"
#include "services/api/api_response.h"
#include "services/api/comic/comic_service.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

#include <qcorotask.h>

// The comment tree of one post or comic-convention event. Loads the first
// page when created, appends later pages on request (skipping comments
// already shown), sends comments and replies at once under a local negative
// id that the server's comment replaces, deletes, likes and unlikes with a
// rollback on refusal, and pages through reply threads. Posts are served by
// CommentService, every other target type by the event endpoints.
//
// UI thread only. Guards: one send at a time (isSending), one like request
// per comment (likingIds), one further reply page per thread
// (loadingRepliesIds), one further page of the tree (isLoading). Every write
// after an await checks that the notifier is still mounted. Live notifiers
// are registered so that blocking a user strips their comments from every
// tree in memory, shown or not. Failures never throw out of an operation:
// they end up in `error` (and an action's result). Only a failed first page
// leaves the tree in its failed state (`loadFailed`); an action's error is
// cleared by the next action.
class CommentNotifier final : public StateNotifier<CommentState> {
public:
    CommentNotifier(CommentSectionKey key, std::optional<User> user, Clock &clock = Clock::system());
    ~CommentNotifier() override;

    const CommentSectionKey &key() const { return _key; }

    // The first page of the tree; the constructor starts it.
    QCoro::Task<> loadComments();
    // Loads the first page again in place of the loaded pages (comments
    // written here and not yet confirmed stay on top). True when a fresh
    // page arrived; false when it failed or a load was already running.
    QCoro::Task<bool> refresh();
    QCoro::Task<> loadMore();
    // Sends a comment, or a reply while a reply target is set. Gives the
    // failure message; absent on success or when nothing was sent.
    QCoro::Task<std::optional<QString>> submitComment(QString text);
    // The next comment answers the top-level comment `commentId` and addresses `userId`.
    void startReply(QString commentId, QString name, std::optional<qint64> userId);
    void cancelReply();
    QCoro::Task<> toggleExpandReplies(qint64 commentId);
    QCoro::Task<> loadReplies(qint64 commentId);
    QCoro::Task<> loadMoreReplies(qint64 commentId);
    // True when the server agreed and the comment left the tree.
    QCoro::Task<bool> deleteComment(qint64 commentId);
    // The failure message when the server refused; absent otherwise.
    QCoro::Task<std::optional<QString>> toggleLike(qint64 commentId);

    // Drops the user's comments and replies from this tree.
    void removeCommentsByUser(qint64 userId);
    // The users the signed-in user blocked: their comments and replies leave
    // the tree now and stay out of every page read later.
    void hideCommentsFrom(QSet<qint64> userIds);
    // The same for every live tree.
    static void hideInActiveSections(const QSet<qint64> &userIds);
    // The user's new name or picture reaches their comments, the replies
    // addressed to them and the comments written here from now on.
    void showFaceOf(const User &user);
    // The same for every live tree, in the order they were created.
    static void removeUserFromActiveSections(qint64 userId);
    static QList<CommentNotifier *> activeNotifiers();

    void dispose() override;

private:
    struct PageRead {
        std::vector<Comment> comments;
        std::optional<qint64> total; // an integer "total"; absent when there is none or it is no integer
        bool totalPresent = false;
    };
    struct ReplyPage {
        std::vector<Comment> replies;
        bool hasMore = false;
    };

    QCoro::Task<RawApiResponse> _requestPage(int page);
    QCoro::Task<RawApiResponse> _requestReplies(qint64 parentId, int page);
    QCoro::Task<RawApiResponse> _requestCreate(QString content, std::optional<qint64> parentId,
                                               std::optional<qint64> replyToUserId);
    QCoro::Task<RawApiResponse> _requestDelete(qint64 commentId);
    QCoro::Task<RawApiResponse> _requestLike(qint64 commentId, bool wasLiked);

    // Absent when the answer has no data; throws when its data cannot be read.
    static std::optional<PageRead> _readPage(const RawApiResponse &answer);
    ReplyPage _readReplies(const RawApiResponse &answer) const;
    QCoro::Task<bool> _loadFirstPage(bool replacing);
    void _failFirstPage(const QString &message);
    std::vector<Comment> _mergeFirstPage(const std::vector<Comment> &fetched, bool replacing) const;
    // The user's own comment or deletion moves the post's comment count.
    void _countOnPost(qint64 delta) const;
    Comment _optimisticComment(const QString &content, std::optional<qint64> parentId) const;
    void _replaceOptimisticComment(qint64 localId, const Comment &stored);
    void _removeOptimisticComment(qint64 localId, std::optional<qint64> parentId);
    void _removeDeletedComment(qint64 commentId);
    void _applyLikeDelta(qint64 commentId, bool liked, qint64 delta);
    void _rollbackLikeMutation(qint64 commentId, bool wasLiked, qint64 delta);
    void _releaseLike(qint64 commentId);
    // What a page read from the server shows: nothing of a hidden author.
    std::vector<Comment> _visible(const std::vector<Comment> &read) const;

    CommentSectionKey _key;
    std::optional<User> _user;
    Clock &_clock;
    ComicService _comic;
    QSet<qint64> _hiddenAuthors;

    static inline std::vector<CommentNotifier *> _activeNotifiers;
};

// One comment tree per key for the whole run: a tree shown again later keeps
// its state and is not loaded again. The factory reads the signed-in user once.
extern const ProviderFamily<StateNotifierProvider<CommentNotifier>, CommentSectionKey> commentProvider;
