/*
 * Runs the search tab as a small state machine: two flags, _isSearchMode and _showResults,
 * together with the field's text decide which page of one stacked widget shows, and rebuild()
 * redraws the tab from them. Handlers for typing, focus, taps and back inputs change the flags
 * first and call rebuild() after. A search starts two requests side by side, one for users, posts
 * and events and one for topics, and both write their part into the shared _results, which
 * showSections() hands to the results view. A generation number taken at the start of a search
 * lets a late reply see that a newer search has replaced it. Likes, edits and blocks change
 * _results in place, so the view follows without a new request.
 */
#include "screens/search/search_tab.h"

#include "config/theme_palette.h"
#include "models/global_search_result.h"
#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/providers/container_attachment.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/input/back_navigation.h"
#include "platform/ui/input/focus_origin.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/explore/explore_notifier.h"
#include "providers/feed/post_interaction_notifier.h"
#include "providers/home/home_shell_providers.h"
#include "screens/home/home_screen.h"
#include "screens/home/shell_session.h"
#include "screens/home/wide_shell_scope.h"
#include "screens/search/discovery_navigation.h"
#include "screens/search/search_explore_view.h"
#include "screens/search/search_history_panel.h"
#include "screens/search/search_results_view.h"
#include "screens/search/search_suggestions.h"
#include "services/api/api_failure_message.h"
#include "services/api/api_response_reader.h"
#include "services/api/posts/search_service.h"
#include "services/api/posts/topic_service.h"
#include "services/api/settled_response.h"
#include "widgets/header/collapsing_tab_header.h"
#include "widgets/header/karvo_header_search_bar.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Serves two cases: the refusal made here before any request, and a 422 status from the server, so
// both read the same to the user.
const QString SearchTab::tooShortText = QStringLiteral("搜索关键词至少需要2个字符");

namespace {

// The fallback text for a reply that reports failure; searchFailedRetry is for an exception, where
// there is no reply to take a message from.
const QString searchFailed = QStringLiteral("搜索失败");
const QString searchFailedRetry = QStringLiteral("搜索失败，请重试");
const QString badFormat = QStringLiteral("搜索结果格式异常");
const QString topicsFailed = QStringLiteral("话题加载失败");

// A missing type equals none of these strings, so it falls through to the tab with everything, as
// does a type not listed here.
int tabForType(const std::optional<QString> &type)
{
    if (type == QLatin1String("hot_posts") || type == QLatin1String("trending_topics"))
        return SearchResultsView::postsTab;
    if (type == QLatin1String("comic_events"))
        return SearchResultsView::eventsTab;
    return SearchResultsView::allTab;
}

// A topics answer that cannot be read shows no topics; the search stands.
QList<Topic> matchingTopics(const RawApiResponse &answer)
{
    try {
        return TopicService::topicsFrom(answer);
    } catch (...) {
        return {};
    }
}

} // namespace

// The order matters: applyColours(), rebuild() and the history reply all use widgets that
// buildUi() creates, so it runs first. The provider container is reached only once the tab sits in
// a window, so until then _container is null and code that uses it checks for that.
SearchTab::SearchTab(Clock &clock, QWidget *parent) : QWidget(parent), _clock(clock)
{
    buildUi();
    followTheme(this, [this] { applyColours(); });
    connect(&PostInteractionNotifier::instance(), &PostInteractionNotifier::onPostListChange, this,
            &SearchTab::followPostListChange);
    startDetached(_loadSearchHistory(), QStringLiteral("search history"));
    rebuild();
    attachWhenContainerReached(this, [this](ProviderContainer &container) { attachTo(container); });
}

SearchTab::~SearchTab() = default;

void SearchTab::buildUi()
{
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _ui.header = new CollapsingTabHeader;
    auto *headerColumn = new QVBoxLayout(_ui.header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    _ui.searchBar = new KarvoHeaderSearchBar(QStringLiteral("搜索"));
    headerColumn->addWidget(_ui.searchBar);
    column->addWidget(_ui.header);

    _ui.back = new QToolButton;
    _ui.back->setToolTip(QStringLiteral("退出搜索"));
    _ui.back->setAutoRaise(true);
    BackNavigation::setBackControl(_ui.back);
    _ui.back->setCursor(Qt::PointingHandCursor);
    connect(_ui.back, &QToolButton::clicked, this, &SearchTab::_exitSearchMode);
    _ui.searchBar->setLeading(_ui.back);

    _ui.right = new QPushButton;
    _ui.right->setFlat(true);
    _ui.right->setCursor(Qt::PointingHandCursor);
    // Losing the focus would run _onFocusChanged(), which ends the search mode and hides this very
    // button before its click arrives.
    _ui.right->setFocusPolicy(Qt::NoFocus); // a click must not take the focus from the field first
    // The same test as in rebuild() picks the label, so the action matches the word shown: an
    // empty field cancels, any other text searches. A field of blanks counts as text here and is
    // turned away later in _doSearch().
    connect(_ui.right, &QPushButton::clicked, this, [this] {
        if (_ui.searchBar->field()->text().isEmpty())
            _exitSearchMode();
        else
            startDetached(_doSearch(_ui.searchBar->field()->text()), QStringLiteral("search"));
    });
    _ui.searchBar->setTrailing(_ui.right);

    _ui.clear = new QAction(this);
    _ui.clear->setToolTip(QStringLiteral("清除"));
    _ui.searchBar->setSuffix(_ui.clear);
    connect(_ui.clear, &QAction::triggered, this, &SearchTab::clearField);

    QLineEdit *field = _ui.searchBar->field();
    // Typing and setText() are both cut at this length, so the field never holds more than
    // maxQueryLength characters.
    field->setMaxLength(maxQueryLength);
    field->installEventFilter(this);
    // The tab exists to search: typing goes to the field at once, and the
    // search opens with the first key while the explore view shows until then.
    // Tab reaches it too, first of the tab's controls.
    Navigator::setInitialFocus(field);
    field->setFocusPolicy(Qt::StrongFocus);
    // textChanged also fires for setText() and clear(), so it just redraws. textEdited fires for
    // the user's own edits alone, which is why that signal is the one that opens the search.
    connect(field, &QLineEdit::textChanged, this, &SearchTab::_onTextChanged);
    connect(field, &QLineEdit::textEdited, this, &SearchTab::enterSearchMode);
    connect(_ui.searchBar, &KarvoHeaderSearchBar::focusChanged, this, &SearchTab::_onFocusChanged);
    // Enter goes to the highlighted suggestion first. openHighlighted() returns false when no row
    // is highlighted, and then the typed text is searched.
    connect(_ui.searchBar, &KarvoHeaderSearchBar::submitted, this, [this](const QString &text) {
        if (!(_ui.suggestions && _ui.suggestions->isVisible() && _ui.suggestions->openHighlighted()))
            startDetached(_doSearch(text), QStringLiteral("search"));
    });
    connect(_ui.searchBar, &KarvoHeaderSearchBar::avatarTapped, this, [this] {
        if (WideShellScope::isWideOf(this))
            return;
        if (HomeScreen *home = HomeScreen::of(this))
            home->openDrawer();
    });

    // These callbacks are shared: the explore view below takes over the like and openPost ones, so
    // a like takes the same path from either view.
    _ui.content = new QStackedWidget;
    SearchResultRows::Actions rowActions;
    rowActions.openUser = [this](const User &user) { DiscoveryNavigation::openUser(this, user); };
    rowActions.openPost = [this](const Post &post) { DiscoveryNavigation::openPost(this, post.id); };
    rowActions.like = [this](const Post &post) { startDetached(_togglePostLike(post), QStringLiteral("search like")); };
    rowActions.retryFound = [this] { retryFound(); };
    rowActions.retryTopics = [this] { retryTopics(); };
    _ui.results = new SearchResultsView(rowActions);
    _ui.history = new SearchHistoryPanel;
    // The panel reports a position, not a text, so it is checked against _history, the list last
    // given to the panel through setEntries().
    connect(_ui.history, &SearchHistoryPanel::entryTapped, this, [this](int index) {
        if (index >= 0 && index < _history.size())
            searchText(_history.at(index));
    });
    connect(_ui.history, &SearchHistoryPanel::entryRemoved, this, &SearchTab::_removeHistoryItem);
    connect(_ui.history, &SearchHistoryPanel::clearAllRequested, this,
            [this] { startDetached(_clearHistory(), QStringLiteral("clear search history")); });
    SearchExploreView::Actions exploreActions;
    exploreActions.search = [this](const QString &text) { searchText(text); };
    exploreActions.focusSearch = [this] { _focusSearch(); };
    exploreActions.like = rowActions.like;
    exploreActions.openPost = rowActions.openPost;
    _ui.explore = new SearchExploreView(exploreActions);
    // A back input closes what the search shows and keeps the text typed.
    BackNavigation::setClosablePanel(_ui.results, [this] { closeSearchLayer(); });
    BackNavigation::setClosablePanel(_ui.history, [this] { closeSearchLayer(); });
    _ui.content->addWidget(_ui.results);
    _ui.content->addWidget(_ui.history);
    _ui.content->addWidget(_ui.explore);
    column->addWidget(_ui.content, 1);
    _ui.content->installEventFilter(this);
}

// Subscriptions are kept in members so that they last as long as the tab. The callbacks touch
// widgets, so this must run after buildUi().
void SearchTab::attachTo(ProviderContainer &container)
{
    _container = &container;
    _blocked.follow(container, [this](bool unblocked) { followBlockedAuthors(unblocked); });
    _barVisible = container.listen(
        barVisibleProvider,
        [this](const bool &visible) {
        _barsShown = visible;
        moveHeader();
        },
        true);
    _session = container.listen(
        shellSessionProvider, [this](const ShellSession &session) { _ui.searchBar->setUser(session.user); }, true);
    // Applied once for the present layout and then again on each change; with no WideShellScope
    // above the tab, the first value stays.
    const auto followWide = [this](bool wide) { _ui.searchBar->setAvatarTappable(!wide); };
    followWide(WideShellScope::isWideOf(this));
    if (WideShellScope *scope = WideShellScope::of(this))
        connect(scope, &WideShellScope::wideChanged, this, followWide);
    _ui.explore->attachTo(container);
}

// Mouse presses are watched but passed on, so the field still places its cursor and the content
// still gets its click. Key presses in the field are the one kind that can be swallowed, when
// onFieldKey() returns true.
bool SearchTab::eventFilter(QObject *watched, QEvent *event)
{
    // A press that no control takes leaves the field.
    if (event->type() == QEvent::MouseButtonPress && watched == _ui.content)
        _ui.searchBar->field()->clearFocus();
    // A click into the field that already has the focus opens the search too.
    if (event->type() == QEvent::MouseButtonPress && watched == _ui.searchBar->field())
        enterSearchMode();
    if (event->type() == QEvent::KeyPress && watched == _ui.searchBar->field())
        return onFieldKey(*static_cast<QKeyEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

// Takes Down and Up for the suggestion list while it shows, as steps of 1 and -1. Returning true
// keeps the key from the line edit; other keys, and these two in other views, go on to the field.
bool SearchTab::onFieldKey(const QKeyEvent &key)
{
    const bool suggesting = _ui.suggestions && currentViewKey() == QLatin1String("suggestions");
    if (suggesting && (key.key() == Qt::Key_Down || key.key() == Qt::Key_Up)) {
        _ui.suggestions->moveHighlight(key.key() == Qt::Key_Down ? 1 : -1);
        return true;
    }
    return false;
}

// clear() already triggers a rebuild() through textChanged, but with the old flags. The second
// rebuild(), after the flags and results are reset, is the one that brings up the history page.
void SearchTab::clearField()
{
    // Back to the recent searches, ready for a new text.
    _ui.searchBar->field()->clear();
    _showResults = false;
    _results = {};
    _isSearchMode = true;
    rebuild();
    _ui.searchBar->field()->setFocus(Qt::OtherFocusReason);
}

void SearchTab::mousePressEvent(QMouseEvent *event)
{
    _ui.searchBar->field()->clearFocus();
    QWidget::mousePressEvent(event);
}

void SearchTab::_onTextChanged()
{
    rebuild();
}

// Leaving the field ends the search mode unless results show. Focus that comes by the user's own
// move opens it, while focus given by the program does not, so arriving on the tab leaves the
// explore view in place.
void SearchTab::_onFocusChanged(bool hasFocus, Qt::FocusReason reason)
{
    // A menu over the field (paste) or another window takes the focus only for a while.
    if (!hasFocus && (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason))
        return;
    // The focus the tab gives on arrival waits for the first key.
    if (hasFocus && FocusOrigin::isUsersMove(reason)) {
        enterSearchMode();
    } else if (!hasFocus && _isSearchMode && !_showResults) {
        _isSearchMode = false;
        rebuild();
    }
}

void SearchTab::enterSearchMode()
{
    if (_isSearchMode)
        return;
    _isSearchMode = true;
    rebuild();
}

// The raw text is tested, so a single blank is enough for suggestions. They stay away while the
// global search is pending.
bool SearchTab::_showSuggestions() const
{
    return _isSearchMode && !_ui.searchBar->field()->text().isEmpty() && !isSearching();
}

// The order of the tests is the priority. Typing over shown results sets _isSearchMode too, yet
// the key stays "results" until a search, a clear or a back input resets _showResults.
QString SearchTab::currentViewKey() const
{
    if (_showResults)
        return QStringLiteral("results");
    if (_showSuggestions())
        return QStringLiteral("suggestions");
    if (_isSearchMode)
        return QStringLiteral("history");
    return QStringLiteral("default");
}

// Derives everything visible from the flags and the text, so it can be called again at any time
// without harm. Change the flags before calling it, since it reads them once and keeps nothing for
// later.
void SearchTab::rebuild()
{
    const QString text = _ui.searchBar->field()->text();
    _ui.clear->setVisible(!text.isEmpty());
    _ui.searchBar->setLeadingShown(_showResults);
    _ui.right->setVisible(_isSearchMode);
    _ui.right->setText(text.isEmpty() ? QStringLiteral("取消") : QStringLiteral("搜索"));
    moveHeader();

    const QString key = currentViewKey();
    if (key != QLatin1String("suggestions") && _ui.suggestions) {
        // Leaves on the next turn: a tap inside it may be what got here.
        _ui.content->removeWidget(_ui.suggestions);
        _ui.suggestions->hide();
        _ui.suggestions->deleteLater();
        // The object lives on until the event loop deletes it, so the pointer is dropped now. The
        // next text typed then builds a new panel rather than using one about to go.
        _ui.suggestions = nullptr;
    }
    if (key == QLatin1String("results")) {
        showContent(_ui.results);
    } else if (key == QLatin1String("suggestions")) {
        // Built on first need and kept while the user goes on typing, so that its wait and its
        // highlight belong to one panel. addWidget() below makes the stack its parent.
        if (!_ui.suggestions) {
            _ui.suggestions = new SearchSuggestions(_clock);
            connect(_ui.suggestions, &SearchSuggestions::dismissed, this, &SearchTab::_exitSearchMode);
            BackNavigation::setClosablePanel(_ui.suggestions, [this] { closeSearchLayer(); });
            connect(_ui.suggestions, &SearchSuggestions::submitted, this,
                    [this](const QString &query) { startDetached(_doSearch(query), QStringLiteral("search")); });
            _ui.content->addWidget(_ui.suggestions);
        }
        // Runs on every rebuild in this view, including those where the text is the same as
        // before.
        _ui.suggestions->setQuery(text);
        showContent(_ui.suggestions);
    } else if (key == QLatin1String("history")) {
        showContent(_ui.history);
    } else {
        showContent(_ui.explore);
    }
}

void SearchTab::showContent(QWidget *view)
{
    _ui.content->setCurrentWidget(view);
}

// The field is filled first so that it holds the same text as _searchQuery; retryFound() compares
// the two to tell a retry from a new search.
void SearchTab::searchText(const QString &text)
{
    _ui.searchBar->field()->setText(text);
    startDetached(_doSearch(text), QStringLiteral("search"));
}

// Takes the text by value, so it stays valid after the caller's string is gone. The counter goes
// up before any check, so even a blank or refused text makes replies of the previous search stale.
QCoro::Task<> SearchTab::_doSearch(QString query)
{
    const int generation = ++_searchGeneration;
    _ui.searchBar->field()->clearFocus();
    _showResults = true;
    _isSearchMode = false;
    _results = {};
    _resultTab = SearchResultsView::allTab;

    const QString trimmed = query.trimmed();
    // Both flags are false here, so rebuild() shows the explore view; the field keeps its blanks.
    if (trimmed.isEmpty()) {
        _showResults = false;
        rebuild();
        co_return;
    }
    // Counts code points, not UTF-16 units: one emoji outside the basic plane has a QString size
    // of 2 but counts as 1 and is refused. " a " trims to "a" and is refused as well.
    if (trimmed.toUcs4().size() == 1) {
        // The refusal is shown as a failed section with no retry offered, since sending the same
        // text again would end the same way.
        _results.found.failure = tooShortText;
        _results.found.retryable = false;
        rebuild();
        showSections();
        co_return;
    }
    // Trimming is only for the length check; the text is sent as typed. Set this before the loads
    // start, as both read it.
    _searchQuery = query;
    // Both sections are marked pending before anything is drawn, so neither appears as answered
    // and empty in the meantime.
    _results.found.pending = true;
    _results.topicsSection.pending = true;
    rebuild();
    showSections();
    // The global search has no topics: those of that name are asked for alongside.
    startDetached(_loadTopics(generation), QStringLiteral("search topics"));
    QCoro::Task<> finding = _loadFound(generation);
    co_await std::move(finding);
}

// Fills a local section and assigns it once at the end, which clears the pending mark on success
// and failure alike. After the await the tab may be gone or a newer search running, so both are
// checked before any member is touched; a stale reply leaves _results to the newer search.
QCoro::Task<> SearchTab::_loadFound(int generation, bool remember)
{
    QPointer<SearchTab> self(this);
    // A copy, because a search started during the wait overwrites _searchQuery, and the history
    // must receive the text this request was for.
    const QString query = _searchQuery;
    SearchResultRows::Section found;
    try {
        QCoro::Task<RawApiResponse> request = SearchService::instance().globalSearch(query, 1);
        const RawApiResponse response = co_await std::move(request);
        if (!self || generation != _searchGeneration)
            co_return;
        if (!response.success || !response.data || response.data->isNull() || response.data->isUndefined()) {
            logLine(QStringLiteral("Search"),
                    QStringLiteral("globalSearch failed statusCode=")
                        + (response.statusCode ? QString::number(*response.statusCode) : QStringLiteral("none"))
                        + QStringLiteral(" code=") + response.code.value_or(QStringLiteral("none")));
            // Status 422 means the server refused the text itself, so it gets the length message
            // and no retry. Other failures show the reply's message or the general one.
            const bool tooShort = response.statusCode == 422;
            found.failure = tooShort ? tooShortText : apiFailureMessage(response, searchFailed);
            found.retryable = !tooShort;
        } else if (!response.data->isObject()) {
            found.failure = badFormat;
        } else {
            // Read into a local first: if reading throws, the rows already in _results stay as
            // they were and the handler below sets the failure.
            const GlobalSearchResult result = ApiResponseReader::recordFrom<GlobalSearchResult>(*response.data);
            _results.users = result.users;
            _results.posts = result.posts;
            // Done before the rows are shown, so a reply that still lists blocked authors does not
            // bring their posts back.
            _blocked.dropFrom(_results.posts);
            _results.events = result.events;
            _resultTab = tabForType(result.type);
            // Saved only after a successful answer, and detached so the results do not wait for
            // it.
            if (remember)
                startDetached(saveToHistory(query), QStringLiteral("save search history"));
        }
    } catch (...) {
        // Logged before the check on self, which is fine since it uses no member of the tab.
        logLine(QStringLiteral("Search"),
                QStringLiteral("globalSearch exception type=") + errorTypeName(std::current_exception()));
        if (!self || generation != _searchGeneration)
            co_return;
        found.failure = searchFailedRetry;
    }
    _results.found = found;
    showSections();
}

// Holds the same stale check as _loadFound(). The two replies can come in either order: if topics
// arrive after 200 ms and the search after 500 ms, topics take the top; the other way round they
// go below.
QCoro::Task<> SearchTab::_loadTopics(int generation)
{
    QPointer<SearchTab> self(this);
    QCoro::Task<RawApiResponse> request = settled(TopicService::instance().getTopics(_searchQuery));
    const RawApiResponse answer = co_await std::move(request);
    if (!self || generation != _searchGeneration)
        co_return;
    // Before the search's first answer they take the top; after it they go below what shows.
    if (_results.found.pending && !_results.found.failure)
        _results.topicsFirst = true;
    _results.topicsSection = {};
    if (answer.success)
        _results.topics = matchingTopics(answer);
    else
        _results.topicsSection.failure = topicsFailed;
    showSections();
}

// If the field was edited since, this is a new search with a new generation. Otherwise the
// generation is kept, so topics already shown or still on their way remain valid.
void SearchTab::retryFound()
{
    const QString text = _ui.searchBar->field()->text();
    if (text != _searchQuery) {
        startDetached(_doSearch(text), QStringLiteral("search retry"));
        return;
    }
    // With nothing else to show, the failure fills the area: its "重试" stands for failed topics too.
    if (_results.isEmpty() && _results.topicsSection.failure && !_results.topicsSection.pending)
        retryTopics();
    // The old failure is left in place until the answer replaces the section; _loadTopics() relies
    // on this to know that it is a retry.
    _results.found.pending = true;
    showSections();
    startDetached(_loadFound(_searchGeneration), QStringLiteral("search retry"));
}

void SearchTab::retryTopics()
{
    _results.topicsSection.pending = true;
    showSections();
    startDetached(_loadTopics(_searchGeneration), QStringLiteral("search topics retry"));
}

// Gives the view the address of _results, not a copy, so the member must outlive the view's use of
// it. The check keeps a reply that comes after the results were closed from reaching the view.
void SearchTab::showSections()
{
    if (_showResults)
        _ui.results->showResults(&_results, _resultTab);
}

// An edit, a deletion or a block made anywhere shows in the results at once.
void SearchTab::followPostListChange(const PostListChange &change)
{
    // applyTo() changes the posts in place; an empty result means none of them was touched, so
    // nothing is drawn again. Removals rebuild the sections, other changes only refresh their
    // content.
    if (change.applyTo(_results.posts).isEmpty())
        return;
    if (change.removes())
        showSections();
    else
        _ui.results->contentChanged();
}

// A block takes the user's posts out of the results at once; an unblock asks
// for the same search again, which has them.
void SearchTab::followBlockedAuthors(bool unblocked)
{
    if (_blocked.dropFrom(_results.posts))
        showSections();
    // Runs under the current generation and without the pending mark, so the rows now shown stay
    // until the answer comes. Passing false keeps the text from being saved to the history a
    // second time.
    if (unblocked && _showResults && _results.found.answered())
        startDetached(_loadFound(_searchGeneration, false), QStringLiteral("search after unblock"));
}

// Unlike closeSearchLayer() alone, this also empties the field. clear() causes a rebuild() with
// the old flags, and the one in closeSearchLayer() settles the final view.
void SearchTab::_exitSearchMode()
{
    _ui.searchBar->field()->clear();
    _ui.searchBar->field()->clearFocus();
    closeSearchLayer();
}

void SearchTab::closeSearchLayer()
{
    // Without the search mode the header depends on the bars alone, so they are brought back
    // first; otherwise closing after a scroll that hid them would slide the header away.
    setBarVisible();
    _isSearchMode = false;
    _showResults = false;
    _results = {};
    rebuild();
}

// The mode is set before the focus is given, so the search opens whatever _onFocusChanged() makes
// of the focus reason.
void SearchTab::_focusSearch()
{
    setBarVisible();
    _isSearchMode = true;
    rebuild();
    _ui.searchBar->field()->setFocus(Qt::OtherFocusReason);
}

// Goes through the shared provider rather than setting _barsShown here; the listener from
// attachTo() updates that flag and moves the header.
void SearchTab::setBarVisible()
{
    if (_container)
        _container->readNotifier(barVisibleProvider).setState(true);
}

// Looks for the current post in the results first, then among the trending posts, and falls back
// to the copy passed in. The callback holds a guarded pointer, as the reply may come after the tab
// is gone.
QCoro::Task<> SearchTab::_togglePostLike(Post post)
{
    // The post as shown now: the row's copy may be older than the last change.
    const auto shown = std::find_if(_results.posts.cbegin(), _results.posts.cend(),
                                    [&post](const Post &p) { return p.id == post.id; });
    if (shown != _results.posts.cend()) {
        post = *shown;
    } else if (_container) {
        const ExploreState explore = _container->read(exploreProvider);
        for (const Post &trending : explore.trendingPosts) {
            if (trending.id == post.id)
                post = trending;
        }
    }
    QPointer<SearchTab> self(this);
    QCoro::Task<std::optional<QString>> toggling =
        _likes.toggle(post, QPointer<QObject>(this),
                      [self](qint64 postId, bool isLiked, qint64 delta, std::optional<bool> onlyIfLiked) {
        if (self)
            self->applyLikeState(postId, isLiked, delta, onlyIfLiked);
        });
    const std::optional<QString> failure = co_await std::move(toggling);
    if (self && failure)
        showSnackBar(*failure);
}

// Applies a change relative to the count shown now, not a stored one. With 7 likes, +1 gives 8; a
// later -1 with onlyIfLiked true gives 7 again, but is skipped if the post is no longer liked. A
// count of 0 with -1 stays 0.
void SearchTab::applyLikeState(qint64 postId, bool isLiked, qint64 delta, std::optional<bool> onlyIfLiked)
{
    const auto inResults =
        std::find_if(_results.posts.begin(), _results.posts.end(), [postId](const Post &p) { return p.id == postId; });
    std::optional<Post> current;
    if (inResults != _results.posts.end()) {
        current = *inResults;
    } else if (_container) {
        const ExploreState explore = _container->read(exploreProvider);
        for (const Post &trending : explore.trendingPosts) {
            if (trending.id == postId)
                current = trending;
        }
    }
    if (!current)
        return;
    if (onlyIfLiked && *onlyIfLiked != current->isLiked.value_or(false))
        return; // changed meanwhile: leave it
    const qint64 count = qMax<qint64>(0, current->likeCount + delta);
    if (inResults != _results.posts.end()) {
        *inResults = inResults->copyWith({.isLiked = isLiked, .likeCount = count});
        _ui.results->contentChanged();
    }
    // Sent even when the post was found in the results, so that the explore view shows the same
    // state and count.
    if (_container)
        _container->readNotifier(exploreProvider).updatePostLike(postId, isLiked, count);
}

// A failed reply returns quietly and an exception is only logged; in both cases the list already
// shown stays.
QCoro::Task<> SearchTab::_loadSearchHistory()
{
    QPointer<SearchTab> self(this);
    try {
        QCoro::Task<RawApiResponse> request = SearchService::instance().getHistory();
        const RawApiResponse response = co_await std::move(request);
        if (!self || !response.success || !response.data)
            co_return;
        _history = SearchService::historyEntries(*response.data);
        _ui.history->setEntries(_history);
    } catch (...) {
        writeLogLine(QStringLiteral("Load search history error: ") + currentExceptionText());
    }
}

QCoro::Task<> SearchTab::saveToHistory(QString query)
{
    QPointer<SearchTab> self(this);
    QCoro::Task<RawApiResponse> saving = SearchService::instance().saveHistory(query);
    const RawApiResponse saved = co_await std::move(saving);
    // The list shows the server's order and its limit: read it again.
    if (self && saved.success) {
        QCoro::Task<> reloading = _loadSearchHistory();
        co_await std::move(reloading);
    }
}

void SearchTab::_removeHistoryItem(int index)
{
    if (index < 0 || index >= _history.size())
        return;
    _history.removeAt(index);
    _ui.history->setEntries(_history);
}

// The server is asked first and the list emptied only on success, so after a failure the entries
// are still there to see.
QCoro::Task<> SearchTab::_clearHistory()
{
    QPointer<SearchTab> self(this);
    QCoro::Task<RawApiResponse> request = SearchService::instance().clearHistory();
    const RawApiResponse response = co_await std::move(request);
    if (!self)
        co_return;
    if (response.success) {
        _history.clear();
        _ui.history->setEntries(_history);
        co_return;
    }
    showSnackBar(apiFailureMessage(response, PostLikeToggle::failedText));
}

// The search mode holds the header in view even when the bars are hidden, so the field being typed
// in does not slide away.
void SearchTab::moveHeader()
{
    _ui.header->slide(_barsShown || _isSearchMode);
}

void SearchTab::showSnackBar(const QString &text)
{
    SnackBarHost::of(this).show(SnackBarRequest{text, {}, SnackBarRequest::quickDuration});
}

// The icons are pixmaps drawn in a fixed colour and the button's colour is written into its style
// sheet, so neither follows the palette; they must be made anew on each theme change.
void SearchTab::applyColours()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::background());
    setPalette(palette);
    _ui.back->setIcon(
        QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/arrow_back.svg"), QSize(22, 22), AppColors::textPrimary())));
    _ui.clear->setIcon(
        QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/close.svg"), QSize(18, 18), AppColors::textSecondary())));
    _ui.right->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0 0 0 12px;"
                                            " font-size: 15px; font-weight: 600; background: transparent; }")
                                 .arg(AppColors::accent().name()));
}
