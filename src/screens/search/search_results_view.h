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

// What the search tab shows for its last search. While nothing can show yet,
// the whole area says so: a spinner while the search runs, its failure (with
// "重试" where trying again can help) or "未找到相关结果" when nothing matched.
// Once a section has rows, the tabs "全部", "用户", "漫展", "帖子" show over
// lazily built lists of the results, each section in its place there, so a
// failure or a late answer of one section leaves the rest as it is.
class SearchResultsView : public QWidget {
    Q_OBJECT
public:
    enum TabIndex { allTab = 0, usersTab = 1, eventsTab = 2, postsTab = 3 };

    explicit SearchResultsView(SearchResultRows::Actions actions, QWidget *parent = nullptr);
    ~SearchResultsView() override;

    // A failure before any request (a text too short): without retryable no "重试".
    void showError(const QString &message, bool retryable = true);
    // Shows the content (not copied: the owner keeps it alive and calls again
    // or contentChanged after changing it). Lists already shown keep their tab
    // and their top row in place; lists shown anew open on `tab`, at the top.
    void showResults(const SearchResultRows::Content *content, int tab);
    // Rebinds the rows after a change of the content's posts.
    void contentChanged();

    // "searching", "error", "empty" or "results".
    QString kind() const { return _kind; }
    QTabBar *tabBar() const { return _tabBar; }
    LazyListView *list(int tab) const { return _lists.at(tab); }
    QWidget *errorView() const { return _error; }
    QWidget *emptyView() const { return _empty; }

private:
    void showSearching();
    void show(QWidget *page, const QString &kind);
    // Each tab's rows from the content; a list keeps its top row in place.
    void rebuildLists(const SearchResultRows::Content *content);
    void applyColours();

    std::array<std::unique_ptr<SearchResultRows>, 4> _rows;
    std::array<LazyListView *, 4> _lists{};
    std::function<void()> _retryFound;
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
