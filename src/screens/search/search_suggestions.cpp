/*
 * Offers suggestions while the user types a search. setQuery stores the text and restarts a delay;
 * when that runs out, _loadSuggestions asks for users, posts and topics and keeps the answers only
 * if no newer load has started. Each change of state ends in render, which throws the rows away
 * and builds them again from _users, _posts and _topics. Taps emit submitted, or dismissed
 * followed by navigation. The keyboard highlight is an index into tapRows and starts over with
 * each render.
 */
#include "screens/search/search_suggestions.h"

#include "config/theme_palette.h"
#include "models/global_search_result.h"
#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/text/elided_label.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "screens/search/discovery_navigation.h"
#include "screens/search/tap_row.h"
#include "services/api/api_response_reader.h"
#include "services/api/posts/search_service.h"
#include "services/api/posts/topic_service.h"
#include "services/api/settled_response.h"
#include "utils/image_utils.h"
#include "widgets/thin_divider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The data is optional, so both readers below ask here before they dereference it. A failed
// response or a JSON null counts as no answer and becomes an empty list.
bool carriesData(const RawApiResponse &response)
{
    return response.success && response.data && !response.data->isNull() && !response.data->isUndefined();
}

// A list answer: the list itself, or an object holding it under one of the
// keys; anything else is no list. Items must be objects.
template<typename T>
QList<T> listAnswer(const RawApiResponse &response, const QStringList &keys)
{
    if (!carriesData(response) || !(response.data->isArray() || response.data->isObject()))
        return {};
    return ApiResponseReader::recordsFrom<T>(*response.data, keys);
}

QList<Post> postsAnswer(const RawApiResponse &response)
{
    if (!carriesData(response))
        return {};
    const QJsonObject reply = apiDataAs<QJsonObject>(*response.data);
    return ApiResponseReader::recordsFrom<Post>(reply, {QStringLiteral("posts")});
}

// User rows fall back to the username when the display name is missing or empty. Post rows do
// without the fallback and get an empty name instead.
QString displayName(const std::optional<User> &user, bool usernameFallback)
{
    if (!user)
        return {};
    if (user->displayName && !user->displayName->isEmpty())
        return *user->displayName;
    return usernameFallback ? user->username : QString();
}

// Installs the layout on the row, so the row must not have one yet; it then becomes the parent of
// the widgets handed in. The texts take all spare width, which pushes a trailing icon to the end.
QWidget *iconRow(TapRow *row, QWidget *leading, QWidget *texts, QWidget *trailing = nullptr)
{
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(12);
    layout->addWidget(leading, 0, Qt::AlignVCenter);
    layout->addWidget(texts, 1);
    if (trailing)
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    return row;
}

QWidget *twoLines(const QString &first, const QString &second, bool bold)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *title = new ElidedLabel(first);
    QFont font = title->font();
    font.setPixelSize(15);
    font.setBold(bold);
    title->setFont(font);
    setTextColor(title, &AppColors::textPrimary);
    column->addWidget(title);
    // Without a second text there is no second label, so a topic with 0 posts gets a row of one
    // line.
    if (!second.isEmpty()) {
        auto *detail = new ElidedLabel(second);
        QFont small = detail->font();
        small.setPixelSize(13);
        detail->setFont(small);
        setTextColor(detail, &AppColors::textSecondary);
        column->addWidget(detail);
    }
    return box;
}

} // namespace

SearchSuggestions::SearchSuggestions(Clock &clock, QWidget *parent)
    : QWidget(parent), _clock(clock), _column(new QVBoxLayout(this)), _searchRow(new TapRow),
      _searchText(new PlainLabel), _spinner(new ProgressRing(nullptr, 24, 2)), _spinnerBox(new QWidget)
{
    setAutoFillBackground(true);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);

    auto *searchIcon = new SvgIconView(QStringLiteral("assets/icons/search.svg"), QSize(20, 20));
    auto *arrow = new SvgIconView(QStringLiteral("assets/icons/arrow_forward.svg"), QSize(18, 18));
    setFontStyle(_searchText, 15);
    iconRow(static_cast<TapRow *>(_searchRow), searchIcon, _searchText, arrow);
    // Reads _query at the moment of the tap, so it submits the current text although it is
    // connected once.
    static_cast<TapRow *>(_searchRow)->setOnTap([this] { Q_EMIT submitted(_query); });
    _column->addWidget(_searchRow);
    _column->addWidget(new ThinDivider);

    auto *spinnerLayout = new QHBoxLayout(_spinnerBox);
    spinnerLayout->setContentsMargins(20, 20, 20, 20);
    spinnerLayout->addWidget(_spinner, 0, Qt::AlignCenter);
    _column->addWidget(_spinnerBox);
    // The fixed items are now 0 search row, 1 divider, 2 spinner box and 3 stretch. render finds
    // the divider by its index 1 and addRow counts on the stretch being last, so changes to this
    // order must be matched there.
    _column->addStretch(1);

    followTheme(this, [this, searchIcon, arrow] {
        applyColours();
        searchIcon->setTint(AppColors::textSecondary());
        arrow->setTint(AppColors::textTertiary());
    });
    render();
}

SearchSuggestions::~SearchSuggestions()
{
    // Stops a delay that is still waiting. A load already under way is not cancelled; it notices
    // the deletion through its QPointer.
    _debounce.cancel();
}

void SearchSuggestions::setQuery(const QString &query)
{
    // The same text again must not restart the delay or load twice. An empty text always goes on,
    // so the panel is cleared and hidden again.
    if (query == _query && !_query.isEmpty())
        return;
    _query = query;
    _searchText->setText(QStringLiteral("搜索 \"") + query + QLatin1Char('"'));
    _scheduleLoad();
}

// Cancels the waiting delay first, so of several quick changes only the last one is loaded. Blank
// text needs no request and empties the panel at once.
void SearchSuggestions::_scheduleLoad()
{
    _debounce.cancel();
    if (_query.trimmed().isEmpty()) {
        _users.clear();
        _posts.clear();
        _topics.clear();
        _isLoading = false;
        render();
        return;
    }
    _debounce = _clock.singleShot(debounce, this, [this] {
        // The loading flag goes up only when the delay is over, so short pauses in typing do not
        // bring up the spinner.
        _isLoading = true;
        render();
        startDetached(_loadSuggestions(), QStringLiteral("search suggestions"));
    });
    // Shows the new text in the search row right away. Earlier suggestions stay below it until the
    // delay ends, unless a load is still running and the spinner is up.
    render();
}

QCoro::Task<> SearchSuggestions::_loadSuggestions()
{
    // Copied because _query may change while the requests are out; all of them must use the same
    // text.
    const QString query = _query;
    if (query.trimmed().isEmpty()) {
        _users.clear();
        _posts.clear();
        _topics.clear();
        _isLoading = false;
        render();
        co_return;
    }
    // Numbers this load. If load 1 is still waiting when load 2 starts, the member becomes 2 and
    // load 1 no longer matches when it resumes.
    const int generation = ++_loadGeneration;
    // Counts code points, not UTF-16 units: a single emoji can take two units but is still one
    // character and therefore short, while "你好" counts 2 and is not. Short texts ask for users
    // only.
    const bool isShort = query.trimmed().toUcs4().size() < 2;
    QPointer<SearchSuggestions> self(this);

    // QCoro tasks start running when they are called, so the requests are out together. The
    // co_awaits further down only collect the answers, and the total wait is about that of the
    // slowest.
    QCoro::Task<RawApiResponse> usersRequest = settled(SearchService::instance().suggestUsers(query));
    std::optional<QCoro::Task<RawApiResponse>> postsRequest;
    std::optional<QCoro::Task<RawApiResponse>> topicsRequest;
    if (!isShort) {
        postsRequest.emplace(settled(SearchService::instance().globalSearch(query)));
        topicsRequest.emplace(settled(TopicService::instance().getTopics(query)));
    }
    const RawApiResponse users = co_await std::move(usersRequest);
    RawApiResponse posts;
    RawApiResponse topics;
    if (postsRequest)
        posts = co_await std::move(*postsRequest);
    if (topicsRequest)
        topics = co_await std::move(*topicsRequest);

    // The panel may have been deleted during the waits, so self is tested before the member is
    // read. An outdated load leaves without touching _isLoading, because the spinner now belongs
    // to the newer load.
    if (!self || generation != _loadGeneration)
        co_return;
    try {
        _users = listAnswer<User>(users, {QStringLiteral("users"), QStringLiteral("items")});
        // Posts and topics were not asked for, so those of an earlier, longer text have to go.
        if (isShort) {
            _posts.clear();
            _topics.clear();
        } else {
            _posts = postsAnswer(posts);
            _topics = TopicService::topicsFrom(topics);
        }
    } catch (...) {
        writeLogLine(QStringLiteral("SearchSuggestions error: ") + currentExceptionText());
    }
    _isLoading = false;
    render();
}

// Brings the whole panel in line with the state. Blank text hides it, loading leaves just the
// spinner, and otherwise the search row stands above topics, users and posts, each with a header
// only when it has items.
void SearchSuggestions::render()
{
    const bool blank = _query.trimmed().isEmpty();
    setVisible(!blank);
    _searchRow->setVisible(!blank && !_isLoading);
    _column->itemAt(1)->widget()->setVisible(!blank && !_isLoading);
    _spinnerBox->setVisible(!blank && _isLoading);
    clearRows();
    if (blank || _isLoading)
        return;
    if (!_topics.isEmpty()) {
        addRow(buildSectionHeader(QStringLiteral("话题")));
        for (const Topic &topic : std::as_const(_topics))
            addRow(buildTopicItem(topic));
    }
    if (!_users.isEmpty()) {
        addRow(buildSectionHeader(QStringLiteral("用户")));
        for (const User &user : std::as_const(_users))
            addRow(buildUserItem(user));
    }
    if (!_posts.isEmpty()) {
        addRow(buildSectionHeader(QStringLiteral("帖子")));
        // Only posts are capped: with fewer than postsShown all of them appear, with more the
        // first postsShown.
        for (qsizetype i = 0; i < qMin<qsizetype>(postsShown, _posts.size()); ++i)
            addRow(buildPostItem(_posts.at(i)));
    }
    // Still empty means that none of the three sections had an item.
    if (_rows.isEmpty()) {
        auto *none = new PlainLabel(QStringLiteral("暂无建议"));
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(24, 24, 24, 24);
        setTextColor(none, &AppColors::textSecondary);
        addRow(none);
    }
}

void SearchSuggestions::clearRows()
{
    // The highlight is an index into rows that are about to go, so it cannot be carried over.
    _highlight = -1;
    static_cast<TapRow *>(_searchRow)->setHighlighted(false);
    for (QWidget *row : std::as_const(_rows)) {
        // deleteLater keeps the row until control is back in the event loop, so a row whose own
        // tap led here can finish. Hiding it at once means it takes no room beside the new rows.
        row->hide();
        row->deleteLater();
    }
    _rows.clear();
}

// On a fresh panel the column has 4 items, so the first row goes in at index 3 and the stretch
// moves to 4.
void SearchSuggestions::addRow(QWidget *row)
{
    // Rows go before the stretch that keeps the panel only as tall as they are.
    _column->insertWidget(_column->count() - 1, row);
    _rows.append(row);
}

QWidget *SearchSuggestions::buildSectionHeader(const QString &title)
{
    auto *header = new PlainLabel(title);
    header->setContentsMargins(16, 10, 16, 4);
    setFontStyle(header, 13, QFont::Bold);
    setTextColor(header, &AppColors::textSecondary);
    return header;
}

QWidget *SearchSuggestions::buildTopicItem(const Topic &topic)
{
    auto *row = new TapRow;
    auto *icon = new SvgIconView(QStringLiteral("assets/icons/tag.svg"), QSize(20, 20), AppColors::accent());
    const QString count =
        topic.postCount > 0 ? QString::number(topic.postCount) + QStringLiteral(" 条帖子") : QString();
    iconRow(row, icon, twoLines(QLatin1Char('#') + topic.name, count, false));
    // Only the name is captured, as _topics may be replaced while the row exists.
    const QString name = topic.name;
    row->setOnTap([this, name] {
        // The parent is read before dismissed goes out, since a receiver may rearrange or close
        // widgets, and the QPointer turns null if the parent is deleted. The topic opens after the
        // panel was told to go. User and post rows follow the same order.
        QPointer<QWidget> from = parentWidget();
        Q_EMIT dismissed();
        DiscoveryNavigation::openTopic(from ? from.data() : this, name);
    });
    return row;
}

QWidget *SearchSuggestions::buildUserItem(const User &user)
{
    auto *row = new TapRow;
    iconRow(row, ImageUtils::buildAvatar(user, 16),
            twoLines(displayName(user, true), QLatin1Char('@') + user.username, false));
    // Holds its own copy of the user, so a later load that replaces _users does not matter to the
    // tap.
    row->setOnTap([this, user] {
        QPointer<QWidget> from = parentWidget();
        Q_EMIT dismissed();
        DiscoveryNavigation::openUser(from ? from.data() : this, user);
    });
    return row;
}

QWidget *SearchSuggestions::buildPostItem(const Post &post)
{
    auto *row = new TapRow;
    iconRow(row, ImageUtils::buildAvatar(post.author, 14),
            twoLines(displayName(post.author, false), post.content.value_or(QString()), false));
    // The id is all that navigation needs here, so the post itself is not kept.
    const qint64 postId = post.id;
    row->setOnTap([this, postId] {
        QPointer<QWidget> from = parentWidget();
        Q_EMIT dismissed();
        DiscoveryNavigation::openPost(from ? from.data() : this, postId);
    });
    return row;
}

// Lists what the keyboard can reach, top to bottom, and gives _highlight its meaning. Headers and
// the "暂无建议" label are no TapRow and drop out: a search row, a header and two topics give indexes
// 0, 1 and 2.
QList<TapRow *> SearchSuggestions::tapRows() const
{
    QList<TapRow *> rows;
    // isVisibleTo asks whether the row would show if the panel did, so the answer does not depend
    // on the panel being on screen.
    if (_searchRow->isVisibleTo(this))
        rows << static_cast<TapRow *>(_searchRow);
    for (QWidget *row : _rows) {
        if (auto *tapRow = qobject_cast<TapRow *>(row))
            rows << tapRow;
    }
    return rows;
}

void SearchSuggestions::moveHighlight(int step)
{
    const qsizetype count = tapRows().size();
    if (count == 0)
        return;
    // Stops at both ends without wrapping. From -1, no highlight, a step of 1 gives 0, and a step
    // of -1 gives -2, which is clamped to 0 as well.
    _highlight = static_cast<int>(std::clamp<qsizetype>(_highlight + step, 0, count - 1));
    showHighlight();
}

// Returns false when no row is highlighted, so the caller can tell that nothing was opened.
bool SearchSuggestions::openHighlighted()
{
    const QList<TapRow *> rows = tapRows();
    if (_highlight < 0 || _highlight >= rows.size())
        return false;
    rows.at(_highlight)->tap();
    return true;
}

QWidget *SearchSuggestions::highlighted() const
{
    const QList<TapRow *> rows = tapRows();
    return _highlight >= 0 && _highlight < rows.size() ? rows.at(_highlight) : nullptr;
}

void SearchSuggestions::showHighlight()
{
    const QList<TapRow *> rows = tapRows();
    // Goes through all rows so that the one highlighted before loses its mark.
    for (int i = 0; i < rows.size(); ++i)
        rows.at(i)->setHighlighted(i == _highlight);
}

void SearchSuggestions::applyColours()
{
    QPalette palette = this->palette();
    // The constructor turned on autoFillBackground, which paints with the Window colour, so the
    // theme's background has to go into the palette.
    palette.setColor(QPalette::Window, AppColors::background());
    setPalette(palette);
    setTextColor(_searchText, &AppColors::textPrimary);
    _spinner->setColor(AppColors::accent());
}
