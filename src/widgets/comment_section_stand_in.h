#pragma once

#include <QJsonArray>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// Stand-in for the comment section of a post until the real comment list
// with its input bar lands: it loads the first page of the post's top-level
// comments and lists each author and text as plain text, and reports the
// number loaded once, after that first load. It writes nothing.
class CommentSectionStandIn : public QWidget {
    Q_OBJECT
public:
    CommentSectionStandIn(qint64 postId, std::function<void(int count)> onCountLoaded, QWidget *parent = nullptr);

    bool isLoading() const { return _loading; }
    int loadedCount() const { return _count; }

private:
    void load();
    void showComments(const QJsonArray &comments);
    void showText(const QString &text);

    qint64 _postId;
    std::function<void(int)> _onCountLoaded;
    QVBoxLayout *_list;
    bool _loading = true;
    int _count = 0;
};
