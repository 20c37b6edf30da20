/*
 * Switches one stack of pages between spinner, error, empty notice and tabbed results, and
 * remembers the choice in _kind. showResults decides which page the content calls for; for results
 * it gives the content to four row adapters, one per tab, and resets their lists. _kind also
 * steers later calls: while it is "results", a new showResults leaves tab and scroll offset alone
 * and contentChanged rebinds the rows. The adapters are owned here but used by the lists, which
 * sets the order of teardown.
 */
#include "screens/search/search_results_view.h"

#include "config/theme_palette.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/layout/responsive_layout.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/theme/theme_follower.h"
#include "widgets/states/empty_state_widget.h"
#include "widgets/states/error_state_widget.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

SearchResultsView::SearchResultsView(SearchResultRows::Actions actions, QWidget *parent)
    : QWidget(parent), _retryFound(actions.retryFound), _pages(new QStackedWidget), _spinnerPage(new QWidget),
      _spinner(new ProgressRing),
      _empty(new EmptyStateWidget(QStringLiteral("assets/icons/search_off.svg"), QStringLiteral("未找到相关结果"),
                                  QStringLiteral("试试其他关键词"))),
      _resultsPage(new QWidget), _tabBar(new QTabBar), _tabPages(new QStackedWidget)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_pages);

    auto *spinnerLayout = new QVBoxLayout(_spinnerPage);
    spinnerLayout->addWidget(_spinner, 0, Qt::AlignCenter);
    _pages->addWidget(_spinnerPage);
    _pages->addWidget(_empty);

    _tabBar->setObjectName(QStringLiteral("searchResultTabs"));
    for (const char *title : {"全部", "用户", "漫展", "帖子"})
        _tabBar->addTab(QString::fromUtf8(title));
    _tabBar->setExpanding(true);
    _tabBar->setDrawBase(false);
    _tabBar->setFixedHeight(40);
    // One index serves the titles above, this array, _rows, _lists, _tabPages and TabIndex, so
    // their orders must agree: 2 is "漫展", Tab::events and eventsTab.
    const SearchResultRows::Tab tabs[] = {SearchResultRows::Tab::all, SearchResultRows::Tab::users,
                                          SearchResultRows::Tab::events, SearchResultRows::Tab::posts};
    for (int i = 0; i < 4; ++i) {
        _rows[i] = std::make_unique<SearchResultRows>(tabs[i], actions);
        _lists[i] = new LazyListView;
        _lists[i]->setMaxContentWidth(ResponsiveLayout::timelineMaxWidth);
        _lists[i]->setEstimatedRowHeight(120);
        _lists[i]->viewport()->setBackgroundRole(QPalette::Window);
        _lists[i]->setAdapter(_rows[i].get());
        _tabPages->addWidget(_lists[i]);
    }
    connect(_tabBar, &QTabBar::currentChanged, _tabPages, &QStackedWidget::setCurrentIndex);
    auto *resultsColumn = new QVBoxLayout(_resultsPage);
    resultsColumn->setContentsMargins(0, 0, 0, 0);
    resultsColumn->setSpacing(0);
    resultsColumn->addWidget(_tabBar);
    resultsColumn->addWidget(_tabPages, 1);
    _pages->addWidget(_resultsPage);

    followTheme(this, [this] { applyColours(); });
    showSearching();
}

SearchResultsView::~SearchResultsView()
{
    // Members are destroyed before the QWidget base deletes its children, so the adapters in _rows
    // would be gone while the lists still pointed at them. Detaching comes first.
    for (LazyListView *list : _lists)
        list->setAdapter(nullptr);
}

void SearchResultsView::showSearching()
{
    show(_spinnerPage, QStringLiteral("searching"));
}

void SearchResultsView::showError(const QString &message, bool retryable)
{
    // The previous error page is replaced, as message and retry are given at construction.
    // removeWidget does not delete it, and deleteLater lets a handler of its button finish if this
    // call came from there.
    if (_error) {
        _pages->removeWidget(_error);
        _error->deleteLater();
    }
    auto *error = new ErrorStateWidget(message, retryable ? _retryFound : std::function<void()>());
    error->retryButton()->setVisible(retryable);
    _error = error;
    _pages->addWidget(_error);
    show(_error, QStringLiteral("error"));
}

void SearchResultsView::showResults(const SearchResultRows::Content *content, int tab)
{
    // Any found item or topic is enough for the lists, even if the other section failed. With no
    // items at all, a topics failure gets the lists only once the search has answered; if the
    // search failed too, its own failure fills the page.
    const SearchResultRows::Section &found = content->found;
    // A failure of the topics is worth a list of its own only beside a search that found nothing.
    const bool listed = !content->isEmpty() || (found.answered() && content->topicsSection.failure);
    if (!listed) {
        // Pending goes before failure, so a retry with nothing to list shows the spinner although
        // the old failure is still set.
        if (found.pending) {
            showSearching();
            return;
        }
        if (found.failure) {
            showError(*found.failure, found.retryable);
            return;
        }
        if (content->isEmpty()) {
            show(_empty, QStringLiteral("empty"));
            return;
        }
    }
    rebuildLists(content);
    // Lists already on show stop here, which keeps the chosen tab and the scroll offset; `tab`
    // then has no effect.
    if (_kind == QLatin1String("results"))
        return;
    for (LazyListView *list : _lists)
        list->setScrollOffset(0);
    // currentChanged fires only when the index really changes, so the page is set directly as
    // well.
    _tabBar->setCurrentIndex(tab);
    _tabPages->setCurrentIndex(tab);
    show(_resultsPage, QStringLiteral("results"));
}

void SearchResultsView::contentChanged()
{
    if (_kind != QLatin1String("results"))
        return; // the lists are not bound to the content of now
    // Rebinds in place with the rows of the last setContent, so it suits changed items only. If a
    // list gained or lost items, the stored indexes no longer fit and showResults is needed.
    for (int i = 0; i < 4; ++i) {
        const int count = _rows[i]->count();
        if (count > 0)
            _lists[i]->notifyChanged(0, count);
    }
}

void SearchResultsView::rebuildLists(const SearchResultRows::Content *content)
{
    for (int i = 0; i < 4; ++i) {
        // The adapter needs its new rows before its list starts over and asks for them.
        _rows[i]->setContent(content);
        _lists[i]->reset();
    }
}

void SearchResultsView::show(QWidget *page, const QString &kind)
{
    _kind = kind;
    _pages->setCurrentWidget(page);
}

void SearchResultsView::applyColours()
{
    _spinner->setColor(AppColors::accent());
    // A tab is 38px plus the 2px bottom border, which fills the bar's fixed height of 40. The
    // border is transparent on the other tabs, so selecting one does not shift its text.
    _tabBar->setStyleSheet(
        QStringLiteral("QTabBar#searchResultTabs::tab { height: 38px; border: none; border-bottom: 2px solid "
                       "transparent; color: %1; font-size: 14px; background: transparent; }"
                       "QTabBar#searchResultTabs::tab:selected { color: %2; border-bottom-color: %3; "
                       "font-weight: 600; }")
            .arg(AppColors::textSecondary().name(), AppColors::textPrimary().name(), AppColors::accent().name()));
}
