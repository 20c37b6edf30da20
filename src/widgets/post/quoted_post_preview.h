#pragma once

#include "models/post.h"

#include <QWidget>

#include <optional>

// The small framed card of a quoted post: its author, up to two lines of its
// text (or "视频帖子" / "图片帖子" for a post without text) and a thumbnail of
// its first picture or a play mark for its video. A click opens the post.
// Without the post (deleted or hidden) it shows a notice instead and ignores
// clicks.
class QuotedPostPreview : public QWidget {
    Q_OBJECT
public:
    QuotedPostPreview(std::optional<Post> post, qint64 quotedPostId, QWidget *parent = nullptr);

    bool isAvailable() const { return _post.has_value(); }
    // Null when there is none.
    QWidget *thumbnail() const { return _thumbnail; }
    // The texts shown, top to bottom.
    QStringList shownTexts() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _buildUnavailable();
    void _buildQuoted();

    std::optional<Post> _post;
    qint64 _quotedPostId;
    QWidget *_thumbnail = nullptr;
    // The first non-empty picture of the post, else nothing.
    static std::optional<QString> _firstImageUrl(const Post &post);
    friend class QuotedPostPreviewTestAccess;
};
