#pragma once

#include "models/post.h"
#include "providers/blocking/blocked_authors.h"
#include "providers/feed/post_interaction_notifier.h"
#include "widgets/post/post_card_services.h"

#include <QPointer>
#include <QWidget>

#include <optional>

#include <qcorotask.h>

class DataLayer;
class CommentSection;
class PlindorDetailPostCard;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class QVariantAnimation;
class QuoteThreadCard;

// One post in full with its comments. A post handed over by the opener shows
// at once; the page then loads the post (a fresh cached copy first), records
// a view, and offers like, comment, quote, share and statistics, and through
// its menu edit and delete (own posts) and report. It follows like events of
// its post and publishes its own like and view changes. F5 loads again. A
// quoted post of a blocked user shows as hidden, from the block on; an
// unblock loads the post again.
// Opened by id alone it shows a spinner until the load ends, then the post or
// "帖子不存在". Every awaited step checks that the page still exists.
class PostDetailScreen : public QWidget {
    Q_OBJECT
public:
    PostDetailScreen(qint64 postId, std::optional<Post> post = std::nullopt,
                     PostCardServices services = PostCardServices::app(), DataLayer *dataLayer = nullptr,
                     QWidget *parent = nullptr);
    ~PostDetailScreen() override;

    qint64 postId() const { return _postId; }
    const std::optional<Post> &shownPost() const { return _post; }
    bool isLoading() const { return _loading; }
    bool isLiking() const { return _liking; }
    // What the body shows: the spinner, the "帖子不存在" text, or the content.
    QWidget *currentBody() const;
    QWidget *spinner() const { return _ui.spinner; }
    QLabel *missingText() const { return _ui.missing; }
    // The comment list, headed by the post.
    CommentSection *content() const { return _ui.comments; }
    // The card of the shown post: one of the two is set.
    PlindorDetailPostCard *detailCard() const { return _ui.detailCard; }
    QuoteThreadCard *threadCard() const { return _ui.threadCard; }
    // The page arrives with the caret in its comment field, as its own comment button leaves it.
    void focusCommentFieldOnArrival();

private:
    struct Ui {
        QStackedWidget *body = nullptr;
        QWidget *spinner = nullptr;
        QLabel *missing = nullptr;
        QVBoxLayout *column = nullptr;
        PlindorDetailPostCard *detailCard = nullptr;
        QuoteThreadCard *threadCard = nullptr;
        CommentSection *comments = nullptr;
        QLabel *refreshed = nullptr;
        QVariantAnimation *scrolling = nullptr;
    };

    void buildUi();
    void showBody();
    // Shows `post`: counts change in place on the same post, anything else builds its card again.
    void setShownPost(Post post);
    void buildCard();
    void applyLike(qint64 postId, bool liked, qint64 delta, std::optional<bool> onlyIfLiked);
    void _onPostLikeEvent(const PostLikeEvent &event);
    // An edit, a new name or a like made anywhere reaches the post shown and the posts it quotes.
    void followPostListChange(const PostListChange &change);
    void followBlockedAuthors(bool unblocked);
    void showRefreshOutcome(bool fresh);
    void showSnackBar(const QString &text, int ms, QColor background = {});
    void applyColours();

    qint64 _postId;
    std::optional<Post> _post;
    PostCardServices _services;
    DataLayer &_dataLayer;
    BlockedAuthors _blocked;
    bool _loaded = false;
    bool _loading = true;
    bool _liking = false;
    Ui _ui;
    // True when the post came from the server (not from a kept copy). Each
    // load the user asked for (opening the page, F5) counts one view.
    QCoro::Task<bool> _loadData(bool countView);
    // Loads the post, nobody waiting for the outcome.
    void startLoad(bool countView, const QString &why);
    // F5 or a pull: the post from the server and the comments' first page;
    // true when both arrived fresh.
    QCoro::Task<bool> _refresh();
    QCoro::Task<> _toggleLike();
    QCoro::Task<> _showMoreMenu();
    QCoro::Task<> _editPost();
    QCoro::Task<> _deletePost();
    QCoro::Task<> _reportPost();
    QCoro::Task<> _showPostStatsDetail();
    QCoro::Task<> _searchAndNavigateToUser(QString name);
    void _scrollToComments();
    friend class PostDetailScreenTestAccess;
};
