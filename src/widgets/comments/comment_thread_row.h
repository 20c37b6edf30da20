#pragma once

#include "models/comment.h"

#include <QWidget>

#include <functional>
#include <optional>

struct CommentState;
class AutoLoadMore;
class CommentItem;
class QVBoxLayout;
class TextButton;

// The list row of one top-level comment: the comment, its shown replies
// (indented, with an indicator that loads the thread's next page by itself),
// the "查看 N 条回复" / "收起回复" toggle and a hairline divider. Rows are
// recycled: bind() shows whatever comment it is given.
class CommentThreadRow : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // The top-level comment to attach to (as text), the name shown, the user addressed.
        std::function<void(QString parentId, QString name, std::optional<qint64> userId)> reply;
        std::function<void(qint64 commentId)> like;
        std::function<void(qint64 commentId)> remove;
        std::function<void(qint64 commentId)> toggleReplies;
        std::function<void(qint64 commentId)> loadMoreReplies;
        std::function<void(const User &)> openProfile;
    };

    explicit CommentThreadRow(Actions actions, QWidget *parent = nullptr);

    void bind(const Comment &comment, const CommentState &state, std::optional<qint64> signedInUserId);

    qint64 commentId() const { return _commentId; }
    CommentItem *item() const { return _item; }
    QList<CommentItem *> replies() const { return _replies; }
    // Null when the thread has no replies to toggle.
    TextButton *toggle() const { return _toggle; }
    // Null unless the shown thread has a further page.
    AutoLoadMore *moreReplies() const { return _moreReplies; }

private:
    CommentItem *buildItem(const Comment &comment, qint64 parentId, const CommentState &state,
                           std::optional<qint64> signedInUserId);
    void clear();
    void add(QWidget *widget);

    Actions _actions;
    QVBoxLayout *_column;
    qint64 _commentId = 0;
    CommentItem *_item = nullptr;
    QList<CommentItem *> _replies;
    TextButton *_toggle = nullptr;
    AutoLoadMore *_moreReplies = nullptr;
};
