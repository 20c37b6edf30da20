#pragma once

#include "models/post.h"

#include <QWidget>

#include <functional>

class ElidedLabel;
class IdentityBadge;
class QLabel;

// The one-line heading of a post: the author's display name (bold, cut with
// "…" first when space runs short), the author's identity badge and "· " with
// the post's age. The user name is not shown. A click anywhere on the line
// runs the caller's action.
class PostAuthorMetaLine : public QWidget {
    Q_OBJECT
public:
    explicit PostAuthorMetaLine(const Post &post, std::function<void()> onTap = {}, QWidget *parent = nullptr);

    // The display name, or "未知用户" without author or name.
    static QString authorName(const Post &post);

    QString shownName() const;
    QString shownAge() const;
    IdentityBadge *badge() const { return _badge; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
    ElidedLabel *_name;
    IdentityBadge *_badge;
    QLabel *_age;
};
