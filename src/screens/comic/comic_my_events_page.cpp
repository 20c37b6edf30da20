/*
 * Shows the user's published and followed events as two tabs over a stack, each tab with its own
 * notifier and list body. Both lists load when the page is built, and the tab bar merely switches
 * between them. buildList wires a body to its notifier and decides by mode what a card offers; a
 * tap runs _openEvent, which opens the event and reloads that tab's list on return. The notifiers
 * must outlive the bodies, so the destructor controls the order.
 */
#include "screens/comic/comic_my_events_page.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/theme/theme_follower.h"
#include "screens/comic/comic_detail_page.h"
#include "screens/comic/comic_event_list_body.h"
#include "widgets/states/empty_state_widget.h"

#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

ComicMyEventsPage::ComicMyEventsPage(QWidget *parent)
    : QWidget(parent), _tabs(new QTabBar), _published(new ComicMyEventsNotifier(FetchMode::myEvents, this)),
      _followed(new ComicMyEventsNotifier(FetchMode::myFollowed, this))
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    _tabs->setObjectName(QStringLiteral("comicMyEventTabs"));
    _tabs->addTab(QStringLiteral("我发布的"));
    _tabs->addTab(QStringLiteral("我关注的"));
    _tabs->setExpanding(true);
    _tabs->setDrawBase(false);
    _tabs->setFixedHeight(40);
    // The style sheet has the colours written into it as text, so a theme change needs a newly
    // built one. %2 is used twice, for the selected tab's text and its underline.
    followTheme(_tabs, [tabs = _tabs] {
        tabs->setStyleSheet(
            QStringLiteral("QTabBar#comicMyEventTabs::tab { height: 38px; border: none; border-bottom: 2px solid "
                           "transparent; color: %1; font-size: 14px; background: transparent; }"
                           "QTabBar#comicMyEventTabs::tab:selected { color: %2; border-bottom-color: %2; "
                           "font-weight: 600; }")
                .arg(AppColors::textSecondary().name(), AppColors::accent().name()));
    });
    auto *pages = new QStackedWidget;
    _publishedList = buildList(_published);
    _followedList = buildList(_followed);
    // Pages go in the same order as the tabs, since the tab index is used directly as the page
    // index: 0 published, 1 followed.
    pages->addWidget(_publishedList);
    pages->addWidget(_followedList);
    connect(_tabs, &QTabBar::currentChanged, pages, &QStackedWidget::setCurrentIndex);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AppBar(QStringLiteral("我的漫展")));
    column->addWidget(_tabs);
    column->addWidget(pages, 1);

    startDetached(_published->loadFirst(), QStringLiteral("my comic events"));
    startDetached(_followed->loadFirst(), QStringLiteral("my followed comic events"));
}

ComicMyEventsPage::~ComicMyEventsPage()
{
    // The notifiers are children of the page and were created before the stack, so QWidget's own
    // cleanup would delete them first while the bodies still hold references. Deleting the bodies
    // here also takes them out of the stack, so they are not deleted twice.
    delete _publishedList; // before the notifiers they show
    delete _followedList;
}

ComicMyEventsNotifier &ComicMyEventsPage::notifier(FetchMode mode) const
{
    return mode == FetchMode::myEvents ? *_published : *_followed;
}

ComicEventListBody *ComicMyEventsPage::listBody(FetchMode mode) const
{
    return mode == FetchMode::myEvents ? _publishedList : _followedList;
}

// The mode is read once and captured by value in the callbacks. A followed event gets a follow
// action, a published one is marked as the user's own instead.
ComicEventListBody *ComicMyEventsPage::buildList(ComicMyEventsNotifier *notifier)
{
    const FetchMode mode = notifier->mode();
    ComicEventListBody::Config config;
    config.emptyView = [mode]() -> QWidget * {
        if (mode == FetchMode::myEvents)
            return new EmptyStateWidget(QStringLiteral("assets/icons/event_busy.svg"), QStringLiteral("暂无发布的漫展"),
                                        QStringLiteral("去发布一个漫展吧"));
        return new EmptyStateWidget(QStringLiteral("assets/icons/bookmark_border.svg"),
                                    QStringLiteral("暂无关注的漫展"), QStringLiteral("去漫展时间线发现感兴趣的漫展"));
    };
    QPointer<ComicMyEventsPage> self(this);
    // Called whenever a row is bound, so the position captured for the follow action is the one
    // from the latest bind. The tap uses the event's id and does not depend on the position.
    config.cardOptions = [self, notifier, mode](int index, const ComicEvent &event) {
        ComicEventCard::Options options;
        const qint64 id = event.id;
        options.onTap = [self, mode, id] {
            if (self)
                startDetached(self->_openEvent(mode, id), QStringLiteral("my comic event"));
        };
        options.isMine = mode == FetchMode::myEvents;
        if (mode == FetchMode::myFollowed) {
            QPointer<ComicMyEventsNotifier> guard(notifier);
            options.onToggleFollow = [guard, index] {
                if (guard)
                    startDetached(guard->toggleFollow(index), QStringLiteral("my comic follow"));
            };
        }
        return options;
    };
    // Pulling to refresh runs the same load as opening the page, so it starts again from the first
    // page.
    config.refresh = [notifier] { return notifier->loadFirst(); };
    return new ComicEventListBody(*notifier, std::move(config));
}

// Waits until the detail page is closed, then reloads just the list the event was opened from,
// because the event may have been edited or its follow state changed there. The other tab keeps
// what it has.
QCoro::Task<> ComicMyEventsPage::_openEvent(FetchMode mode, qint64 eventId)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    QPointer<ComicMyEventsPage> self(this);
    auto route = std::make_unique<PageRoute>(RouteSettings{}, [eventId] { return new ComicDetailPage(eventId); });
    QCoro::Task<QVariant> opened = navigator->push(std::move(route));
    co_await std::move(opened);
    // This page can be destroyed while the detail page is open; its notifiers would be gone with
    // it.
    if (!self)
        co_return;
    QCoro::Task<> loading = notifier(mode).loadFirst();
    co_await std::move(loading);
}
