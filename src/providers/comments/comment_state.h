#pragma once

#include "models/comment.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// One comment tree as its view shows it: the top-level comments loaded so
// far (each carrying its loaded replies), paging, the reply target of the
// input bar, the expanded threads and the ids with a request in flight.
// A value: every change makes a new one through copyWith.
struct CommentState {
    std::vector<Comment> comments;
    bool isLoading = true;
    bool isSending = false;
    bool hasMore = true;
    int page = 1;                 // the last page of top-level comments loaded
    std::optional<QString> error; // the last failure, of a load or of an action
    bool loadFailed = false;      // the first page could not be loaded: the tree has nothing to show but the error
    std::optional<QString> replyingToId; // the top-level comment the next comment answers, as decimal text
    std::optional<QString> replyingToName;
    std::optional<qint64> replyingToUserId;
    QSet<qint64> expandedReplies;
    QSet<qint64> likingIds;
    QSet<qint64> loadingRepliesIds;

    // Loading, nothing loaded, first page next.
    static CommentState initial() { return {}; }

    bool isEmpty() const { return !isLoading && comments.empty(); }

    // Given values replace the current ones; the clear flags win over a value.
    struct Changes {
        std::optional<std::vector<Comment>> comments{};
        std::optional<bool> isLoading{};
        std::optional<bool> isSending{};
        std::optional<bool> hasMore{};
        std::optional<int> page{};
        std::optional<QString> error{};
        bool clearError = false;
        std::optional<bool> loadFailed{};
        std::optional<QString> replyingToId{};
        std::optional<QString> replyingToName{};
        std::optional<qint64> replyingToUserId{};
        bool clearReplyingToId = false;
        bool clearReplyingToName = false;
        bool clearReplyingToUserId = false;
        std::optional<QSet<qint64>> expandedReplies{};
        std::optional<QSet<qint64>> likingIds{};
        std::optional<QSet<qint64>> loadingRepliesIds{};
    };
    CommentState copyWith(Changes changes) const;
};
