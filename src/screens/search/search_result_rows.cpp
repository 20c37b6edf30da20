/*
 * Turns the content of a search into a flat list of typed rows and fills the widgets that draw
 * them. setContent stores for each item row its kind and an index into the matching list rather
 * than the item itself, and bindRow follows that index back into the content. The content must
 * therefore stay alive while it is set, and setContent has to run again once its lists grow or
 * shrink. Taps and retries leave through the functions in _actions.
 */
#include "screens/search/search_result_rows.h"

#include "config/theme_palette.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "screens/search/comic_event_summary_row.h"
#include "screens/search/section_status_row.h"
#include "screens/search/topic_row.h"
#include "widgets/post/post_card_row.h"
#include "widgets/thin_divider.h"
#include "widgets/user_list_row.h"

namespace {

constexpr double userAvatarRadius = 22;

QString nameOf(const User &user)
{
    return user.displayName && !user.displayName->isEmpty() ? *user.displayName : user.username;
}

} // namespace

// Rebuilds the rows from nothing. A null content leaves none, so count() is 0 and no valid index
// is left for bindRow, which reads _content without a check.
void SearchResultRows::setContent(const Content *content)
{
    _content = content;
    _rows.clear();
    if (!content)
        return;
    auto addAll = [this](Kind kind, qsizetype size, const QString &none) {
        for (int i = 0; i < size; ++i)
            _rows.push_back({kind, i});
        // _rows was cleared above and a tab makes one addAll call, so an empty list here means no
        // items: 0 users give a single noMatch row, 3 users give items 0 to 2.
        if (_rows.empty())
            _rows.push_back({noMatch, 0, none});
    };
    if (_tab == Tab::all) {
        if (content->topicsFirst) {
            addTopics(*content);
            addFound(*content);
        } else {
            addFound(*content);
            addTopics(*content);
        }
        return;
    }
    // These tabs rest on the global search alone. While it is pending or failed they hold one
    // status row, because empty lists do not mean "no match" before the answer is in.
    if (!content->found.answered()) {
        _rows.push_back({status, foundStatus});
        return;
    }
    switch (_tab) {
    case Tab::users:
        addAll(user, content->users.size(), QStringLiteral("没有匹配的用户"));
        break;
    case Tab::events:
        addAll(event, content->events.size(), QStringLiteral("没有匹配的漫展"));
        break;
    default:
        addAll(post, content->posts.size(), QStringLiteral("没有匹配的帖子"));
        break;
    }
}

void SearchResultRows::addFound(const Content &content)
{
    if (!content.found.answered()) {
        _rows.push_back({status, foundStatus});
        return;
    }
    auto addAll = [this](Kind kind, qsizetype size) {
        for (int i = 0; i < size; ++i)
            _rows.push_back({kind, i});
    };
    if (!content.users.isEmpty()) {
        _rows.push_back({heading, 0, QStringLiteral("用户")});
        addAll(user, content.users.size());
        // The users close with a divider of their own; addTopics checks for it so that two never
        // meet.
        _rows.push_back({divider});
    }
    if (!content.posts.isEmpty()) {
        _rows.push_back({heading, 0, QStringLiteral("帖子")});
        addAll(post, content.posts.size());
    }
    if (!content.events.isEmpty()) {
        _rows.push_back({heading, 0, QStringLiteral("漫展")});
        addAll(event, content.events.size());
    }
}

void SearchResultRows::addTopics(const Content &content)
{
    // Topics that are pending without an earlier failure add nothing, not even a heading.
    if (!content.topicsShow())
        return;
    // After posts, events or a status row a divider is added; after users alone the last row
    // already is one, and as the first part the topics need none.
    if (!_rows.empty() && _rows.back().kind != divider)
        _rows.push_back({divider});
    _rows.push_back({heading, 0, QStringLiteral("话题")});
    if (content.topicsSection.failure) {
        _rows.push_back({status, topicsStatus});
    } else {
        for (int i = 0; i < content.topics.size(); ++i)
            _rows.push_back({topic, i});
    }
    if (content.topicsFirst)
        _rows.push_back({divider});
}

QWidget *SearchResultRows::createRow(int kind)
{
    switch (kind) {
    case heading: {
        auto *label = new PlainLabel;
        label->setContentsMargins(16, 12, 16, 6);
        setFontStyle(label, 16, QFont::Bold);
        return label;
    }
    case user: {
        auto *row = new UserListRow(userAvatarRadius);
        // A row is created before it has an index, so the tap reads the item that bindRow stored
        // last. The size check covers a list that has become shorter since then.
        QObject::connect(row, &UserListRow::tapped, row, [this, row] {
            if (_actions.openUser && _content) {
                const int item = row->property("item").toInt();
                if (item < _content->users.size())
                    _actions.openUser(_content->users.at(item));
            }
        });
        return row;
    }
    case divider:
        return new ThinDivider(0, 4);
    case post:
        return new PostCardRow;
    case event:
        return new ComicEventSummaryRow;
    case topic:
        return new TopicRow;
    case status:
        return new SectionStatusRow;
    default: {
        auto *label = new PlainLabel;
        label->setAlignment(Qt::AlignCenter);
        label->setContentsMargins(16, 48, 16, 48);
        return label;
    }
    }
}

void SearchResultRows::bindRow(QWidget *row, int index)
{
    const Row &shown = _rows.at(index);
    switch (shown.kind) {
    case heading:
        static_cast<PlainLabel *>(row)->setText(shown.text);
        setTextColor(row, &AppColors::textPrimary);
        break;
    case user: {
        const User &person = _content->users.at(shown.item);
        row->setProperty("item", shown.item);
        const std::optional<QString> bio = person.bio && !person.bio->isEmpty() ? person.bio : std::optional<QString>();
        static_cast<UserListRow *>(row)->bind(person, nameOf(person), QLatin1Char('@') + person.username, bio, false);
        break;
    }
    case post: {
        const Post &item = _content->posts.at(shown.item);
        // The callbacks hold copies of the actions and the post, so they depend neither on this
        // adapter nor on the index staying valid.
        const Actions actions = _actions;
        PostCard::Callbacks callbacks;
        callbacks.onTap = [actions, item] {
            if (actions.openPost)
                actions.openPost(item);
        };
        callbacks.onLike = [actions, item] {
            if (actions.like)
                actions.like(item);
        };
        // The list is read through _content when the card asks for it, so it is the list of that
        // moment, or an empty one once the content is null.
        static_cast<PostCardRow *>(row)->bind(item, std::move(callbacks),
                                              [this] { return _content ? _content->posts : QList<Post>(); });
        break;
    }
    case event:
        static_cast<ComicEventSummaryRow *>(row)->bind(_content->events.at(shown.item));
        break;
    case topic:
        static_cast<TopicRow *>(row)->bind(_content->topics.at(shown.item));
        break;
    case noMatch:
        static_cast<PlainLabel *>(row)->setText(shown.text);
        setTextColor(row, &AppColors::textSecondary);
        break;
    case status:
        bindStatus(static_cast<SectionStatusRow *>(row), shown.item);
        break;
    case divider:
        break;
    }
}

void SearchResultRows::bindStatus(SectionStatusRow *row, int which) const
{
    const bool found = which == foundStatus;
    const Section &section = found ? _content->found : _content->topicsSection;
    // Pending is tested first because a retry keeps the old failure while it runs, and the row
    // should then show the spinner. Past this test the failure is set and can be dereferenced.
    if (section.pending || !section.failure) {
        row->showPending();
        return;
    }
    const std::function<void()> &retry = found ? _actions.retryFound : _actions.retryTopics;
    row->showFailure(*section.failure, section.retryable ? retry : std::function<void()>());
}
