#pragma once

#include "platform/providers/provider_subscription.h"
#include "platform/ui/lists/lazy_list_adapter.h"
#include "providers/explore/explore_state.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include <qcorotask.h>

class LazyListView;
struct LazyListRowKey;
class ProgressRing;
class ProviderContainer;
class QStackedWidget;
class RefreshStatusNotice;

// What the search tab shows while the user is not searching: trending
// topics (8), trending posts (5), recent events (3), the user's followed
// events (3) and suggested friends (10), each under a header with "查看全部"
// and ending with a divider, from the explore state. A spinner shows only
// while the first load runs with nothing to show; with nothing at all, an
// empty view that can still be refreshed. Pulling (or F5) reloads the state;
// its scrolling moves the home bars.
class SearchExploreView : public QWidget, private LazyListAdapter {
    Q_OBJECT
public:
    enum Kind { headerWithAction, friendRow, divider, postItem, topicItem, comicEventItem, spacer, emptyView };

    struct Actions {
        std::function<void(const QString &)> search; // puts the text in the field and searches it
        std::function<void()> focusSearch;
        std::function<void(const Post &)> like;
        std::function<void(const Post &)> openPost;
    };

    static constexpr int topicsShown = 8;
    static constexpr int postsShown = 5;
    static constexpr int eventsShown = 3;
    static constexpr int friendsShown = 10;

    explicit SearchExploreView(Actions actions, QWidget *parent = nullptr);
    ~SearchExploreView() override;

    void attachTo(ProviderContainer &container);

    // "spinner" or "list" (the empty view is the list's one row).
    QString kind() const;
    LazyListView *list() const { return _list; }
    std::vector<Kind> rowKinds() const;
    bool isRefreshing() const { return _isRefreshing; }

private:
    struct Row {
        Kind kind;
        int item = 0;
        bool followedEvent = false; // an event of the followed list, not of the recent one
        QString title{};
        std::function<void()> onAction{};
    };

    int count() const override { return static_cast<int>(_rows.size()); }
    int kindOf(int index) const override { return _rows.at(index).kind; }
    QWidget *createRow(int kind) override;
    void bindRow(QWidget *row, int index) override;

    // Shows `next`, changing only the rows that differ from those shown.
    void render(const ExploreState &next);
    QList<LazyListRowKey> rowKeys() const;
    void _buildDefaultView(const ExploreState &state);
    QWidget *_buildTopicItem();
    QWidget *_buildFriendRow();
    QWidget *_buildExploreEmptyState();
    void onScrolled(int value);
    void applyColours();

    Actions _actions;
    QPointer<ProviderContainer> _container;
    ProviderSubscription _explore;
    ExploreState _state;
    std::vector<Row> _rows;
    bool _isRefreshing = false;
    int _lastScrollValue = 0;

    QStackedWidget *_pages;
    QWidget *_spinnerPage;
    ProgressRing *_spinner;
    LazyListView *_list;
    RefreshStatusNotice *_notice;
    static bool _hasExploreContent(const ExploreState &state);
    QCoro::Task<> _onRefresh();
};
