#pragma once

#include "models/comment.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class KarvoAnimatedLikeIcon;
class QAbstractButton;
class QLabel;

// One comment or reply: the author's avatar, a header with the name, the
// author's first identity label, the addressed user and the age, the like
// button with its count, the text and, on the signed-in user's own comment,
// "删除". The avatar, the name and the addressed user open that profile; a
// click anywhere else answers the comment. Texts are shown as typed.
class CommentItem : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> reply;
        std::function<void()> like;
        std::function<void()> remove;
        std::function<void(const User &)> openProfile;
    };

    CommentItem(const Comment &comment, bool isLiking, std::optional<qint64> signedInUserId, Actions actions,
                QWidget *parent = nullptr);

    // The name the author goes by: display name, else user name, else "用户".
    static QString authorName(const std::optional<User> &user);

    qint64 commentId() const { return _commentId; }
    QAbstractButton *likeButton() const { return _likeButton; }
    QLabel *likeCount() const { return _likeCount; }
    KarvoAnimatedLikeIcon *heart() const { return _heart; }
    // Null unless the comment is the signed-in user's.
    QAbstractButton *deleteButton() const { return _deleteButton; }
    QLabel *text() const { return _text; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *buildHeader(const Comment &comment);
    QWidget *buildLike(const Comment &comment, bool isLiking);
    void linkToProfile(QWidget *widget, const std::optional<User> &user);

    qint64 _commentId;
    Actions _actions;
    QAbstractButton *_likeButton = nullptr;
    QLabel *_likeCount = nullptr;
    KarvoAnimatedLikeIcon *_heart = nullptr;
    QAbstractButton *_deleteButton = nullptr;
    QLabel *_text = nullptr;
    QHash<QObject *, User> _profiles; // the links to profiles and whose they are
};
