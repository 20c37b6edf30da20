/*
 * Shows one list of trending topics, loaded on opening, after a tap on retry and by pulling the
 * list. All three run _load, which stores the answer and calls render to pick the view. A failure
 * wins over topics already held, so a pull that fails replaces the list with the error view.
 */
#include "screens/topics/trending_topics_screen.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/lists/lazy_list_adapter.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/theme/theme_follower.h"
#include "screens/search/topic_row.h"
#include "services/api/api_failure_message.h"
#include "services/api/posts/topic_service.h"
#include "services/api/settled_response.h"
#include "widgets/states/empty_state_widget.h"
#include "widgets/states/error_state_widget.h"
#include "widgets/states/friend_skeleton.h"
#include "widgets/states/list_page_body.h"

#include <QPointer>
#include <QVBoxLayout>

class TrendingTopicsScreen::Rows : public LazyListAdapter {
public:
    explicit Rows(const QList<Topic> &topics) : _topics(topics) {}

    int count() const override { return static_cast<int>(_topics.size()); }
    QWidget *createRow(int) override { return new TopicRow; }
    void bindRow(QWidget *row, int index) override { static_cast<TopicRow *>(row)->bind(_topics.at(index)); }

private:
    // A reference to the screen's own list, which _load assigns in place, so the adapter reads new
    // topics without being rebuilt.
    const QList<Topic> &_topics;
};

TrendingTopicsScreen::TrendingTopicsScreen(QWidget *parent)
    : QWidget(parent), _body(new ListPageBody), _rows(std::make_unique<Rows>(_topics))
{
    setAutoFillBackground(true);
    followTheme(this, [this] {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, AppColors::background());
        setPalette(palette);
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AppBar(QStringLiteral("热门话题")));
    column->addWidget(_body, 1);
    render();
    startDetached(_load(), QStringLiteral("trending topics"));
}

TrendingTopicsScreen::~TrendingTopicsScreen()
{
    // _rows is a member and dies before the QWidget base deletes the child list, so a shown list
    // drops it first.
    if (LazyListView *shown = _body->list())
        shown->setAdapter(nullptr);
}

QString TrendingTopicsScreen::bodyKind() const
{
    return _body->kind();
}

QCoro::Task<> TrendingTopicsScreen::_load()
{
    QPointer<TrendingTopicsScreen> self(this);
    // settled wraps the request because there is no catch here: the code below knows only an
    // answer with success or without.
    QCoro::Task<RawApiResponse> request = settled(TopicService::instance().getTrending(topicLimit));
    const RawApiResponse answer = co_await std::move(request);
    // The screen may have been closed during the wait; its members must not be touched then.
    if (!self)
        co_return;
    _loading = false;
    if (answer.success) {
        _topics = TopicService::topicsFrom(answer);
        // render tests the error before the topics, so an old one has to go or the new list would
        // stay hidden.
        _error.reset();
    } else {
        _error = apiFailureMessage(answer, QStringLiteral("加载失败"));
    }
    render();
}

void TrendingTopicsScreen::render()
{
    if (_loading && _error)
        return; // a retry runs: the failure stays until its answer
    if (_loading) {
        _body->show(new FriendSkeleton, QStringLiteral("loading"));
        return;
    }
    if (_error) {
        QPointer<TrendingTopicsScreen> self(this);
        _body->show(new ErrorStateWidget(
                        *_error,
                        [self] {
            if (!self)
                return;
            // _error stays set beside _loading, and the two together make render return at once. A
            // pull sets neither, so the list stays up until its answer.
            self->_loading = true;
            startDetached(self->_load(), QStringLiteral("trending topics retry"));
                        }),
                    QStringLiteral("error"));
        return;
    }
    if (_topics.isEmpty()) {
        _body->show(new EmptyStateWidget(QStringLiteral("assets/icons/tag.svg"), QStringLiteral("暂无热门话题"),
                                         std::nullopt, 64),
                    QStringLiteral("empty"));
        return;
    }
    // The body is the screen's own child: the pull never outlives the screen.
    _body->showList(_rows.get(), 76, [this] { return _load(); });
}
