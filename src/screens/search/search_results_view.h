#pragma once

#include "screens/search/search_result_rows.h"

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class LazyListView;
class ProgressRing;
class QStackedWidget;
class QTabBar;

// What the search tab shows for its last search: a spinner while it runs,
// the failure (with a retry where one can help), "未找到相关结果" when nothing matched, or the
// tabs "全部", "用户", "漫展", "帖子" over lazily built lists of the results.
class SearchResultsView : public QWidget {
    Q_OBJECT
public:
    enum TabIndex { allTab = 0, usersTab = 1, eventsTab = 2, postsTab = 3 };

    SearchResultsView(SearchResultRows::Actions actions, std::function<void()> retry, QWidget *parent = nullptr);
    ~SearchResultsView() override;

    void showSearching();
    // Without retryable the failure shows no "重试": the same text would fail again.
    void showError(const QString &message, bool retryable = true);
    // Shows the content (not copied: the owner keeps it alive and calls
    // contentChanged after changing it) on the given tab, without animation.
    void showResults(const SearchResultRows::Content *content, int tab);
    // Rebinds the rows after a change of the content's posts.
    void contentChanged();
    // Shows the content again after some of its rows left it or a section
    // joined it: the empty view when nothing is left, else each list with its
    // top row kept in place (on "全部" when the empty view showed).
    void contentRearranged(const SearchResultRows::Content *content);

    // "searching", "error", "empty" or "results".
    QString kind() const { return _kind; }
    QTabBar *tabBar() const { return _tabBar; }
    LazyListView *list(int tab) const { return _lists.at(tab); }
    QWidget *errorView() const { return _error; }
    QWidget *emptyView() const { return _empty; }

private:
    void show(QWidget *page, const QString &kind);
    // Each tab's rows from the content; a list keeps its top row in place.
    void rebuildLists(const SearchResultRows::Content *content);
    void applyColours();

    std::array<std::unique_ptr<SearchResultRows>, 4> _rows;
    std::array<LazyListView *, 4> _lists{};
    std::function<void()> _retry;
    QStackedWidget *_pages;
    QWidget *_spinnerPage;
    ProgressRing *_spinner;
    QWidget *_error = nullptr;
    QWidget *_empty;
    QWidget *_resultsPage;
    QTabBar *_tabBar;
    QStackedWidget *_tabPages;
    QString _kind;
};
