#pragma once

#include "models/post.h"
#include "platform/ui/lists/lazy_list_adapter.h"
#include "providers/blocking/blocked_authors.h"
#include "providers/feed/post_like_toggle.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

#include <qcorotask.h>

class ListPageBody;
class PostListChange;
class RefreshStatusNotice;

// The posts of one topic, found by the global search with the topic's name,
// ten a page: a spinner while the first page loads, the error with "重试",
// an empty view, or post cards with pull-to-refresh (F5) and further pages
// at the end. A failed refresh or further page keeps the posts shown and
// says so in the header or footer. Likes change at once and roll back when
// refused; edits, deletions and blocks made anywhere show at once, and the
// posts of users the account has blocked never show. UI thread only.
class TopicSearchResultsScreen : public QWidget, private LazyListAdapter {
    Q_OBJECT
public:
    static constexpr int pageSize = 10;

    explicit TopicSearchResultsScreen(QString topicName, QWidget *parent = nullptr);
    ~TopicSearchResultsScreen() override;

    const QString &topicName() const { return _topic; }
    const QList<Post> &posts() const { return _posts; }
    bool isLoading() const { return _isLoading; }
    const std::optional<QString> &error() const { return _error; }
    int nextPage() const { return _nextPage; }
    bool hasMore() const { return _hasMore; }
    // "loading", "error", "empty" or "list".
    QString bodyKind() const;
    ListPageBody *body() const { return _body; }
    // The footer's text; empty while there is none.
    QString footerText() const;

private:
    enum Kind { postRow, footerRow };

    int count() const override;
    int kindOf(int index) const override;
    QWidget *createRow(int kind) override;
    void bindRow(QWidget *row, int index) override;

    void render();
    void showMore(int shownPosts, bool footerShown);
    void retry();
    void loadMore();
    void applyLike(qint64 postId, bool isLiked, qint64 delta, std::optional<bool> onlyIfLiked);
    void followPostListChange(const PostListChange &change);
    void followBlockedAuthors(bool unblocked);

    QString _topic;
    QList<Post> _posts;
    bool _isLoading = true;
    bool _loadingMore = false;
    bool _loadMoreFailed = false;
    std::optional<QString> _error;
    int _nextPage = 1;
    bool _hasMore = true;
    PostLikeToggle _likes;
    BlockedAuthors _blocked;
    ListPageBody *_body;
    QPointer<RefreshStatusNotice> _notice; // lives on the list, which a change of view replaces
    QCoro::Task<> _loadPosts(bool isRefresh = false);
    QCoro::Task<> _togglePostLike(Post post);
    friend class TopicSearchResultsScreenTestAccess;
};
