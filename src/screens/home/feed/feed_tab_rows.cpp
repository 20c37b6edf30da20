/*
 * Turns the current FeedState into list rows. kindOf() decides what an index shows, createRow()
 * builds an unfilled widget for a kind, and bindRow() asks kindOf() again and fills the widget
 * from the state. All of them depend on _state and _footer, so a row must be bound while these
 * still give the kind it was created for.
 */
#include "screens/home/feed/feed_tab_rows.h"

#include "config/theme_palette.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/theme/theme_follower.h"
#include "widgets/post/post_card_row.h"
#include "widgets/states/empty_state_widget.h"
#include "widgets/states/error_state_widget.h"
#include "widgets/states/feed_skeleton.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString footerLabelName = QStringLiteral("feedFooterText");

// A stand-in view below a spacer whose height is set when the row is bound.
QWidget *placed(QWidget *view)
{
    // bindRow() repeats the 24 and 48 margins and replaces the top 0 with the spacer height
    // through row->layout().
    auto *row = new QWidget;
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(24, 0, 24, 48);
    column->addWidget(view);
    return row;
}

QWidget *buildFooter()
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("feedFooter"));
    // The box of 55 and the bottom margin of 5 fill this height.
    row->setFixedHeight(60);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 5);
    auto *box = new QWidget(row);
    box->setFixedHeight(55);
    auto *inner = new QVBoxLayout(box);
    inner->setContentsMargins(0, 0, 0, 0);
    auto *text = new QLabel(box);
    // bindRow() finds the label by this name and shows either it or the spinner, so both can share
    // the box.
    text->setObjectName(footerLabelName);
    text->setAlignment(Qt::AlignCenter);
    auto *spinner = new ProgressRing(box, 20, 2);
    spinner->setObjectName(QStringLiteral("feedFooterSpinner"));
    inner->addWidget(text, 0, Qt::AlignCenter);
    inner->addWidget(spinner, 0, Qt::AlignCenter);
    column->addWidget(box);
    followTheme(row, [text, spinner] {
        text->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(AppColors::textSecondary().name()));
        spinner->setColor(AppColors::accent());
    });
    return row;
}

} // namespace

FeedTabRows::FeedTabRows(Actions actions, PostCardServices services)
    : _actions(std::move(actions)), _services(std::move(services))
{
}

void FeedTabRows::setState(FeedState state)
{
    _state = std::move(state);
}

bool FeedTabRows::showsFooter() const
{
    // A refresh hides the load-more footer but not the end-of-feed one; without posts there is no
    // footer at all.
    const bool canLoadMore = _state.hasMore && !_state.isRefreshing;
    return !_state.posts.isEmpty() && (canLoadMore || _footer == FooterStatus::noMoreData);
}

QString FeedTabRows::footerText() const
{
    switch (_footer) {
    case FooterStatus::loading:
        return QString();
    case FooterStatus::noMoreData:
        return _state.feedStatus == QStringLiteral("fallback") ? QStringLiteral("下面是更早一些的动态")
                                                               : QStringLiteral("你已经看完最近动态");
    case FooterStatus::idle:
        break;
    }
    return QStringLiteral("上拉加载更多");
}

int FeedTabRows::count() const
{
    if (_state.posts.isEmpty())
        return 1;
    // 20 posts and a footer give 21, and kindOf(20) is then footer, since 20 is not below the post
    // count.
    return int(_state.posts.size()) + (showsFooter() ? 1 : 0);
}

int FeedTabRows::kindOf(int index) const
{
    if (_state.posts.isEmpty()) {
        // Loading wins over an error, and both matter only without posts: an error with posts
        // present leaves the cards in place.
        if (_state.isInitialLoading)
            return skeleton;
        return _state.error ? error : empty;
    }
    return index < _state.posts.size() ? post : footer;
}

QWidget *FeedTabRows::createRow(int kind)
{
    switch (kind) {
    case skeleton:
        return new FeedSkeleton;
    case error:
        // The message starts empty because createRow() knows only the kind; bindRow() sets it. The
        // captured this requires the adapter to outlive the row's use of it.
        return placed(new ErrorStateWidget(QString(), [this] {
            if (_actions.retry)
                _actions.retry();
        }));
    case empty:
        return placed(new EmptyStateWidget(QStringLiteral("assets/icons/newspaper.svg"), QStringLiteral("暂无动态"),
                                           QStringLiteral("关注更多人后可查看更多内容"), 64));
    case post:
        return new PostCardRow(_services);
    default:
        return buildFooter();
    }
}

void FeedTabRows::bindRow(QWidget *row, int index)
{
    switch (kindOf(index)) {
    case error:
        row->layout()->setContentsMargins(24, _spacer, 24, 48);
        if (auto *view = row->findChild<ErrorStateWidget *>())
            view->message()->setText(_state.error.value_or(QString()));
        break;
    case empty:
        row->layout()->setContentsMargins(24, _spacer, 24, 48);
        break;
    case post:
        // The cast relies on the row having come from createRow(post). The last argument reads
        // _state.posts when it is called, so it gives the posts of that moment, not those at
        // binding.
        static_cast<PostCardRow *>(row)->bind(_state.posts.at(index),
                                              PostRowActions{_actions.open, _actions.like, {}, _actions.comment},
                                              [this] { return _state.posts; });
        break;
    case footer: {
        auto *text = row->findChild<QLabel *>(footerLabelName);
        auto *spinner = row->findChild<ProgressRing *>();
        const bool loading = _footer == FooterStatus::loading;
        text->setText(footerText());
        text->setVisible(!loading);
        spinner->setVisible(loading);
        break;
    }
    default:
        break;
    }
}
