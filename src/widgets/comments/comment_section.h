#pragma once

#include "platform/providers/provider_subscription.h"
#include "providers/comments/comment_section_key.h"
#include "providers/comments/comment_state.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcorotask.h>

class AutoLoadMore;
class CommentInputBar;
class CommentNotifier;
class CommentThreadRow;
class LazyListView;
class ProviderContainer;
struct User;

// The comments of one post ("post") or comic-convention event ("comic"):
// the top-level comments with their reply threads in a recycling list that
// loads further pages as its end comes into view, the input bar with its
// reply strip and emoji picker at the bottom, likes, and deleting one's own
// comments after a confirmation. While the first page loads it shows a
// skeleton, with no comments "还没有评论，来说两句吧", and when the first page
// could not be loaded only the error with "重试" (no input bar). A refused
// send, like or deletion shows a snack bar and leaves the section usable.
//
// A host may give a header (the post or the event) that scrolls with the
// comments as the list's first row. The tree itself lives in commentProvider
// of the application state the section sits in (found when it is built with
// a parent inside that state, else when first shown), so a section opened
// again shows the kept tree at once and then loads its first page again; its
// unsent text is kept likewise. Escape drops a reply target first.
class CommentSection : public QWidget {
    Q_OBJECT
public:
    CommentSection(QString targetType, qint64 targetId, QWidget *parent = nullptr);
    ~CommentSection() override;

    // Not owned until given; the section keeps it as its list's first row.
    void setHeader(QWidget *header);

    const CommentSectionKey &sectionKey() const { return _sectionKey; }
    LazyListView *list() const { return _list; }
    CommentInputBar *inputBar() const { return _inputBar; }
    // The tree as last shown.
    const CommentState &shownState() const { return _state; }
    // The live row of a top-level comment, else null.
    CommentThreadRow *threadRow(qint64 commentId) const;
    // The indicator at the end of the list while more pages may exist, else null.
    AutoLoadMore *footerLoader() const;
    // What stands in for the list: "skeleton", "empty", "error" or "" while comments show.
    QString placeholderKind() const;

    // Loads the first page again; true when fresh comments arrived.
    QCoro::Task<bool> refresh();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Rows;
    enum class Mode { comments, skeleton, empty, error };

    void bindToContainer(ProviderContainer *container);
    void keepTypedText(ProviderContainer &container);
    void render(const CommentState &state);
    void applyRows(Mode mode, const CommentState &previous);
    void checkAutoLoaders();
    void startRefresh();
    void onFooterSeen();
    void openProfile(const User &user);
    std::optional<qint64> signedInUserId() const;
    void showFailure(const QString &text);
    static Mode modeOf(const CommentState &state);

    CommentSectionKey _sectionKey;
    QPointer<ProviderContainer> _container;
    QPointer<CommentNotifier> _notifier;
    ProviderSubscription _treeSubscription;
    ProviderSubscription _authSubscription;
    CommentState _state = CommentState::initial();
    Mode _mode = Mode::skeleton;
    QPointer<QWidget> _header;
    LazyListView *_list;
    std::unique_ptr<Rows> _rows;
    CommentInputBar *_inputBar;
    // What the input bar and the rows run; public for the hosts' tests.
    QCoro::Task<> _submitWithText(QString text);
    QCoro::Task<> _confirmDelete(qint64 commentId);
    QCoro::Task<> _toggleLike(qint64 commentId);
    void _showEmojiPicker();
};
