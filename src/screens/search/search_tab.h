#pragma once

#include "models/comic_event.h"
#include "models/post.h"
#include "models/user.h"
#include "platform/async/clock.h"
#include "platform/providers/provider_subscription.h"
#include "providers/blocking/blocked_authors.h"
#include "providers/feed/post_like_toggle.h"
#include "screens/search/search_result_rows.h"
#include "services/api/api_response.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

#include <qcorotask.h>

class CollapsingTabHeader;
class KarvoHeaderSearchBar;
class PostListChange;
class ProviderContainer;
class QAction;
class QKeyEvent;
class QPushButton;
class QStackedWidget;
class QToolButton;
class SearchExploreView;
class SearchHistoryPanel;
class SearchResultsView;
class SearchSuggestions;

// The second tab of the home screen: a header search field over one content
// area that shows, by the tab's state, the results of the last search, live
// suggestions for the text being typed, the recent searches, or the explore
// view. Only the reply of the latest search is applied; a text shorter than
// 2 characters once trimmed is refused without a request, and a blank one
// returns to the explore view. Likes of result and explore posts change at
// once and roll back when refused.
//
// The field takes the focus whenever the tab comes into view, so typing goes
// there at once; the search opens with the first key typed or a click into
// the field, not with that focus, and the explore view shows until then. A
// back input closes the suggestions, the recent searches or the results and
// keeps the text typed.
//
// Created once by the home screen and kept with its state; it finds the
// application's provider container once placed in the window. UI thread only.
class SearchTab : public QWidget {
    Q_OBJECT
public:
    static const QString tooShortText; // "搜索关键词至少需要2个字符"
    static constexpr int maxQueryLength = 100;

    explicit SearchTab(Clock &clock = Clock::system(), QWidget *parent = nullptr);
    ~SearchTab() override;

    // "results", "suggestions", "history" or "default".
    QString currentViewKey() const;
    KarvoHeaderSearchBar *searchBar() const { return _ui.searchBar; }
    QToolButton *backButton() const { return _ui.back; }
    QPushButton *rightButton() const { return _ui.right; }
    QAction *clearAction() const { return _ui.clear; }
    SearchResultsView *resultsView() const { return _ui.results; }
    SearchHistoryPanel *historyPanel() const { return _ui.history; }
    SearchExploreView *exploreView() const { return _ui.explore; }
    SearchSuggestions *suggestions() const { return _ui.suggestions; }
    CollapsingTabHeader *header() const { return _ui.header; }

    bool isSearchMode() const { return _isSearchMode; }
    bool showsResults() const { return _showResults; }
    // The global search's answer is on its way (the topics may have come).
    bool isSearching() const { return _results.found.pending; }
    const std::optional<QString> &searchError() const { return _results.found.failure; }
    const QStringList &history() const { return _history; }
    const SearchResultRows::Content &results() const { return _results; }
    // Saves a searched text, then shows the history as the server now has it.
    QCoro::Task<> saveToHistory(QString query);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct Ui {
        CollapsingTabHeader *header = nullptr;
        KarvoHeaderSearchBar *searchBar = nullptr;
        QToolButton *back = nullptr;
        QPushButton *right = nullptr;
        QAction *clear = nullptr;
        QStackedWidget *content = nullptr;
        SearchResultsView *results = nullptr;
        SearchSuggestions *suggestions = nullptr;
        SearchHistoryPanel *history = nullptr;
        SearchExploreView *explore = nullptr;
    };

    void buildUi();
    void attachTo(ProviderContainer &container);
    void _onTextChanged();
    void _onFocusChanged(bool hasFocus, Qt::FocusReason reason);
    void enterSearchMode();
    // Back to the explore view; the field keeps its text and its focus.
    void closeSearchLayer();
    bool onFieldKey(const QKeyEvent &key);
    void clearField();
    bool _showSuggestions() const;
    void rebuild();
    void showContent(QWidget *view);
    void searchText(const QString &text);
    void applyLikeState(qint64 postId, bool isLiked, qint64 delta, std::optional<bool> onlyIfLiked);
    void followPostListChange(const PostListChange &change);
    void followBlockedAuthors(bool unblocked);
    void moveHeader();
    void setBarVisible();
    void showSnackBar(const QString &text);
    void applyColours();

    Clock &_clock;
    Ui _ui;
    QPointer<ProviderContainer> _container;
    ProviderSubscription _barVisible;
    ProviderSubscription _session;
    bool _barsShown = true;

    int _searchGeneration = 0;
    QStringList _history;
    QString _searchQuery; // as typed, of the search whose sections show
    SearchResultRows::Content _results;
    int _resultTab = 0; // the tab the global search's answer asks for
    PostLikeToggle _likes;
    BlockedAuthors _blocked;
    bool _isSearchMode = false;
    bool _showResults = false;
    QCoro::Task<> _doSearch(QString query);
    // Each section asks for its own answer and shows it when it comes.
    // `remember` saves the text to the search history once found.
    QCoro::Task<> _loadFound(int generation, bool remember = true);
    QCoro::Task<> _loadTopics(int generation);
    void retryFound();
    void retryTopics();
    void showSections();
    void _exitSearchMode();
    void _focusSearch();
    QCoro::Task<> _togglePostLike(Post post);
    QCoro::Task<> _loadSearchHistory();
    void _removeHistoryItem(int index);
    QCoro::Task<> _clearHistory();
    friend class SearchTabFixture;
};
