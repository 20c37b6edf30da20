/*
 * Shows the explore state as one lazy list of mixed rows, or a spinner page while there is nothing
 * to show yet. Each new state arrives in render, which rebuilds the flat row table and, when the
 * list was already on show, passes on the difference between the old and new row keys. The rows
 * hold indexes into the lists of the stored state, not records, so the two have to match when a
 * row is keyed or bound. A refresh runs as a coroutine whose flag also influences which page
 * render picks.
 */
#include "screens/search/search_explore_view.h"

#include "config/theme_palette.h"
#include "models/user_display_name.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/layout/responsive_layout.h"
#include "platform/ui/lists/lazy_list_changes.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/text/elided_label.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/explore/explore_notifier.h"
#include "routes/app_routes.h"
#include "screens/home/home_bar_scroll.h"
#include "screens/search/comic_event_summary_row.h"
#include "screens/search/discovery_navigation.h"
#include "screens/search/section_header_row.h"
#include "screens/search/tap_row.h"
#include "screens/search/topic_row.h"
#include "utils/image_utils.h"
#include "widgets/post/post_card_row.h"
#include "widgets/states/empty_state_widget.h"
#include "widgets/states/refresh_status_notice.h"
#include "widgets/thin_divider.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int friendRowHeight = 160;
constexpr int friendCardWidth = 120;
constexpr int spacerHeight = 60;

// A suggested person: avatar, name and handle on a bordered card.
QWidget *friendCard(const User &user)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("friendCard"));
    // The card is 144 high: the row's 160 less the margins of 8 above and 8 below that bindRow
    // gives the strip.
    card->setFixedSize(friendCardWidth, friendRowHeight - 16);
    card->setStyleSheet(QStringLiteral("QFrame#friendCard { border: 1px solid %1; border-radius: 12px; }")
                            .arg(AppColors::borderLight().name()));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(8, 12, 8, 12);
    column->setSpacing(4);
    column->addWidget(ImageUtils::buildAvatar(user, 30), 0, Qt::AlignHCenter);
    auto *name = new ElidedLabel(shownUserName(user, QString()));
    QFont bold = name->font();
    bold.setPixelSize(14);
    bold.setBold(true);
    name->setFont(bold);
    setTextColor(name, &AppColors::textPrimary);
    auto *handle = new ElidedLabel(QLatin1Char('@') + user.username);
    QFont small = handle->font();
    small.setPixelSize(12);
    handle->setFont(small);
    setTextColor(handle, &AppColors::textSecondary);
    column->addWidget(name, 0, Qt::AlignHCenter);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addStretch();
    return card;
}

} // namespace

// Members are initialised in the order the header declares them, so _list has to stay declared
// before _notice, which is built from it.
SearchExploreView::SearchExploreView(Actions actions, QWidget *parent)
    : QWidget(parent), _actions(std::move(actions)), _pages(new QStackedWidget), _spinnerPage(new QWidget),
      _spinner(new ProgressRing), _list(new LazyListView), _notice(new RefreshStatusNotice(_list))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_pages);
    auto *spinnerLayout = new QVBoxLayout(_spinnerPage);
    spinnerLayout->addWidget(_spinner, 0, Qt::AlignCenter);
    _pages->addWidget(_spinnerPage);
    _list->setMaxContentWidth(ResponsiveLayout::timelineMaxWidth);
    _list->setEstimatedRowHeight(100);
    _list->viewport()->setBackgroundRole(QPalette::Window);
    _list->setAdapter(this);
    _list->setRefreshHandler([this] { return _onRefresh(); });
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &SearchExploreView::onScrolled);
    // A pull at the top is the top reached: it brings the bars back when nothing is left to scroll.
    connect(_list, &LazyListView::pulledPastTop, this, [this] { onScrolled(0); });
    _pages->addWidget(_list);
    followTheme(this, [this] { applyColours(); });
    // Draws the default state at once, so the view has a page chosen before attachTo brings a
    // container.
    render(_state);
}

SearchExploreView::~SearchExploreView()
{
    // The list is a child widget and is deleted by the QWidget destructor, after _rows, _state and
    // the adapter base are gone. It has to let go of this adapter while they still exist.
    _list->setAdapter(nullptr);
}

void SearchExploreView::attachTo(ProviderContainer &container)
{
    // Until this is set, _onRefresh returns without loading and onScrolled only records the
    // position. As a QPointer it turns null by itself if the container is destroyed first.
    _container = &container;
    _explore = container.listen(
        exploreProvider, [this](const ExploreState &state) { render(state); }, true);
}

QString SearchExploreView::kind() const
{
    return _pages->currentWidget() == _spinnerPage ? QStringLiteral("spinner") : QStringLiteral("list");
}

std::vector<SearchExploreView::Kind> SearchExploreView::rowKinds() const
{
    std::vector<Kind> kinds;
    for (const Row &row : _rows)
        kinds.push_back(row.kind);
    return kinds;
}

bool SearchExploreView::_hasExploreContent(const ExploreState &state)
{
    // One filled list is enough. These are the same five lists that _buildDefaultView makes
    // sections from, so a true result means at least one section; a list added there belongs here
    // too.
    return !state.trendingTopics.isEmpty() || !state.trendingPosts.isEmpty() || !state.recentComicEvents.isEmpty()
           || !state.followedComicEvents.isEmpty() || !state.suggestedUsers.isEmpty();
}

// Replaces the state, picks the page and updates the rows, in that order. `next` may be _state
// itself, as the constructor and _onRefresh pass it, so nothing may clear _state before the
// assignment.
void SearchExploreView::render(const ExploreState &next)
{
    // The rows as shown, read while the state they index is still the one shown.
    const bool shown = _pages->currentWidget() == _list && !_rows.empty();
    const QList<LazyListRowKey> before = shown ? rowKeys() : QList<LazyListRowKey>();
    _state = next;
    const bool hasContent = _hasExploreContent(_state);
    // The spinner needs three things together: loading, no content and no refresh in progress. A
    // refresh started from the empty view therefore stays on the list, and old content stays
    // visible while a load runs.
    if (!_state.isLoading || hasContent || _isRefreshing) {
        if (hasContent)
            _buildDefaultView(_state);
        else
            _rows = {Row{emptyView}};
        _pages->setCurrentWidget(_list);
        // A like or a refresh changes some rows: the others keep their place.
        if (shown)
            applyRowChanges(*_list, before, rowKeys());
        else
            _list->reset();
    } else {
        // The row table is left alone here. With the spinner current, `shown` is false on the next
        // call, so the list is then reset instead of being compared with these rows.
        _pages->setCurrentWidget(_spinnerPage);
    }
}

// Gives each row an id made of kind, followed flag, title and record id. Topic 12 becomes
// "4:0::12", since topicItem is 4 and item rows have no title. The flag keeps an event that is in
// both lists apart: event 7 is "5:0::7" as a recent one and "5:1::7" as a followed one.
QList<LazyListRowKey> SearchExploreView::rowKeys() const
{
    QList<LazyListRowKey> keys;
    QString section; // dividers are told apart by the section they close
    for (const Row &row : _rows) {
        if (row.kind == headerWithAction)
            section = row.title;
        // A record's row is known by the record's id, not by its place: a post leaving the list
        // leaves the rows below it as they were.
        QString id = QStringLiteral("%1:%2:%3:")
                         .arg(row.kind)
                         .arg(row.followedEvent)
                         .arg(row.kind == divider ? section : row.title);
        // The look stands for what the row shows, so the same id with another look marks a changed
        // row. Headers, dividers, the spacer and the empty view leave it empty because their
        // content is fixed by the id. A field that a row begins to show has to be added to its
        // look.
        QByteArray look;
        switch (row.kind) {
        case topicItem: {
            const Topic &topic = _state.trendingTopics.at(row.item);
            id += QString::number(topic.id);
            look = QStringLiteral("%1|%2|%3|%4|%5")
                       .arg(topic.name, topic.description.value_or(QString()))
                       .arg(topic.postCount)
                       .arg(topic.followerCount)
                       .arg(topic.isFollowing)
                       .toUtf8();
            break;
        }
        case postItem: {
            const Post &post = _state.trendingPosts.at(row.item);
            id += QString::number(post.id);
            // The whole post goes in as JSON, so a change in whichever field toJson writes counts
            // as a change of the row.
            look = QJsonDocument(post.toJson()).toJson(QJsonDocument::Compact);
            break;
        }
        case comicEventItem: {
            const ComicEvent &event =
                (row.followedEvent ? _state.followedComicEvents : _state.recentComicEvents).at(row.item);
            id += QString::number(event.id);
            look = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                       .arg(event.name, event.cityName, event.venue, event.startDate.value_or(QString()),
                            event.endDate.value_or(QString()), event.coverImage.value_or(QString()))
                       .arg(event.status)
                       .toUtf8();
            break;
        }
        // The friends share one row, so a change to one of them changes the look of the whole
        // strip.
        case friendRow:
            for (const User &user : _state.suggestedUsers)
                look += QJsonDocument(user.toJson()).toJson(QJsonDocument::Compact);
            break;
        default:
            break;
        }
        keys.append({id, look});
    }
    return keys;
}

void SearchExploreView::_buildDefaultView(const ExploreState &state)
{
    _rows.clear();
    // Adds a header, up to `shown` items and a divider, or nothing for an empty list. Twelve
    // topics with a limit of 8 make ten rows, whose items carry the indexes 0 to 7 into the
    // state's list.
    auto section = [this](const QString &title, std::function<void()> onAction, Kind kind, qsizetype size, int shown,
                          bool followed = false) {
        if (size == 0)
            return;
        _rows.push_back(Row{headerWithAction, 0, false, title, std::move(onAction)});
        for (int i = 0; i < qMin<qsizetype>(size, shown); ++i)
            _rows.push_back(Row{kind, i, followed});
        _rows.push_back(Row{divider});
    };
    const Actions actions = _actions;
    // The handlers are stored in the rows and handed to widgets, so those that open a page hold a
    // guarded pointer and do nothing once the view is gone.
    QPointer<SearchExploreView> self(this);
    section(
        QStringLiteral("热门话题"),
        [self] {
        if (self)
            DiscoveryNavigation::openTrendingTopics(self);
        },
        topicItem, state.trendingTopics.size(), topicsShown);
    // This header searches for its own title instead of opening a page.
    section(
        QStringLiteral("热门帖子"), [actions] { actions.search(QStringLiteral("热门帖子")); }, postItem,
        state.trendingPosts.size(), postsShown);
    section(
        QStringLiteral("近期漫展"),
        [self] {
        if (self)
            DiscoveryNavigation::openRoute(self, AppRoutes::comicTimeline);
        },
        comicEventItem, state.recentComicEvents.size(), eventsShown);
    section(
        QStringLiteral("我关注的漫展"),
        [self] {
        if (self)
            DiscoveryNavigation::openRoute(self, AppRoutes::comicMyEvents);
        },
        comicEventItem, state.followedComicEvents.size(), eventsShown, true);
    // Built by hand because the section has a single row for all friends, where the helper would
    // add one for each.
    if (!state.suggestedUsers.isEmpty()) {
        _rows.push_back(Row{headerWithAction, 0, false, QStringLiteral("推荐好友"), actions.focusSearch});
        _rows.push_back(Row{friendRow});
        _rows.push_back(Row{divider});
    }
    _rows.push_back(Row{spacer});
}

// Makes an unfilled widget for a kind; bindRow fills it later. bindRow casts to the type chosen
// here without checking it, so the two switches have to change together.
QWidget *SearchExploreView::createRow(int kind)
{
    switch (kind) {
    case headerWithAction:
        return new SectionHeaderRow;
    case friendRow:
        return _buildFriendRow();
    case divider:
        return new ThinDivider(0, 6);
    case postItem:
        return new PostCardRow;
    case topicItem:
        return _buildTopicItem();
    case comicEventItem:
        return new ComicEventSummaryRow;
    case emptyView:
        return _buildExploreEmptyState();
    // Only the spacer gets here, as the other seven kinds have their own case.
    default: {
        auto *space = new QWidget;
        space->setFixedHeight(spacerHeight);
        return space;
    }
    }
}

void SearchExploreView::bindRow(QWidget *row, int index)
{
    const Row &shown = _rows.at(index);
    switch (shown.kind) {
    case headerWithAction:
        static_cast<SectionHeaderRow *>(row)->bind(shown.title, QStringLiteral("查看全部"), shown.onAction);
        break;
    case topicItem:
        static_cast<TopicRow *>(row)->bind(_state.trendingTopics.at(shown.item));
        break;
    case postItem: {
        const Post &post = _state.trendingPosts.at(shown.item);
        // The callbacks own copies of the actions and the post, so a tap acts on the post as it
        // was bound even after _state has been replaced.
        const Actions actions = _actions;
        PostCard::Callbacks callbacks;
        callbacks.onTap = [actions, post] { actions.openPost(post); };
        callbacks.onLike = [actions, post] { actions.like(post); };
        static_cast<PostCardRow *>(row)->bind(post, std::move(callbacks));
        break;
    }
    case comicEventItem: {
        const QList<ComicEvent> &events = shown.followedEvent ? _state.followedComicEvents : _state.recentComicEvents;
        static_cast<ComicEventSummaryRow *>(row)->bind(events.at(shown.item));
        break;
    }
    case friendRow: {
        auto *scroll = static_cast<QScrollArea *>(row);
        // The strip is built anew on each bind, and gets its layout before setWidget, because
        // QScrollArea does not show a widget whose layout is added afterwards.
        auto *strip = new QWidget;
        auto *cards = new QHBoxLayout(strip);
        cards->setContentsMargins(16, 8, 16, 8);
        cards->setSpacing(12);
        for (qsizetype i = 0; i < qMin<qsizetype>(_state.suggestedUsers.size(), friendsShown); ++i)
            cards->addWidget(friendCard(_state.suggestedUsers.at(i)));
        cards->addStretch();
        scroll->setWidget(strip); // the previous strip is deleted
        break;
    }
    default:
        break;
    }
}

QWidget *SearchExploreView::_buildTopicItem()
{
    return new TopicRow;
}

QWidget *SearchExploreView::_buildFriendRow()
{
    auto *scroll = new QScrollArea;
    scroll->setFixedHeight(friendRowHeight);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The strip fills the width but does not shrink below its cards. Ten cards need 10 × 120 + 9 ×
    // 12 + 2 × 16 = 1340 pixels, and a narrower view scrolls sideways.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setBackgroundRole(QPalette::Window);
    return scroll;
}

QWidget *SearchExploreView::_buildExploreEmptyState()
{
    auto *empty = new EmptyStateWidget(QStringLiteral("assets/icons/explore.svg"), QStringLiteral("暂时没有发现内容"),
                                       QStringLiteral("下拉刷新，或试试搜索你感兴趣的话题、帖子和漫展。"));
    empty->setMinimumHeight(420);
    return empty;
}

QCoro::Task<> SearchExploreView::_onRefresh()
{
    // A second pull during a reload ends here, so the notice is not begun twice.
    if (_isRefreshing || !_container)
        co_return;
    // Set before the load starts, because a loading state without content that reaches render
    // meanwhile would otherwise swap the list for the spinner.
    _isRefreshing = true;
    _notice->begin();
    // The view can be destroyed while the coroutine is suspended, so no member may be touched
    // after the await until this pointer has been checked.
    QPointer<SearchExploreView> self(this);
    QCoro::Task<> loading = _container->readNotifier(exploreProvider).loadDefault(true);
    co_await std::move(loading);
    if (!self)
        co_return;
    _notice->finish(true);
    _isRefreshing = false;
    // render weighs _isRefreshing, so the page is chosen again now that the flag is down.
    render(_state);
}

void SearchExploreView::onScrolled(int value)
{
    // Moving from 120 to 150 gives a delta of 30. The position is recorded even without a
    // container, so the first delta after attaching is not a jump from zero.
    const int delta = value - _lastScrollValue;
    _lastScrollValue = value;
    if (_container)
        handleHomeTabScroll(this, ScrollUpdate{double(value), double(delta)}, *_container);
}

void SearchExploreView::applyColours()
{
    _spinner->setColor(AppColors::accent());
}
