/*
 * Fills the picker for mentions or topics with suggestions, or with matches once something is
 * typed. Each load or search takes a new generation from begin and checks it after waiting, so a
 * slow answer to an earlier query cannot replace a newer one. Results go through showUsers or
 * showTopics, and finish then ends the loading state. Errors are logged or passed over, and the
 * list already shown stays.
 */
#include "providers/composer/mention_topic_search.h"

#include "platform/log/log.h"
#include "services/api/posts/search_service.h"
#include "services/api/posts/topic_service.h"
#include "services/api/social/friend_service.h"
#include "services/cache/data_layer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <exception>

namespace {

const QString friendListKey = QStringLiteral("friend:list");
constexpr qint64 friendListTtlSeconds = 300;
constexpr int suggestionLimit = 10;

} // namespace

MentionTopicSearch::MentionTopicSearch(Mode mode, QObject *parent)
    : StateNotifier<MentionTopicSearchState>(MentionTopicSearchState{}), _mode(mode)
{
    setParent(parent);
}

QJsonArray MentionTopicSearch::listIn(const std::optional<QJsonValue> &data, std::initializer_list<const char *> keys)
{
    if (!data)
        return {};
    if (data->isArray())
        return data->toArray();
    if (!data->isObject())
        return {};
    const QJsonObject map = data->toObject();
    // The first key with a non-null value decides, even if it is no array: toArray then gives an
    // empty list and later keys are not tried.
    for (const char *key : keys) {
        const QJsonValue value = map.value(QLatin1String(key));
        if (!value.isUndefined() && !value.isNull())
            return value.toArray();
    }
    return {};
}

quint64 MentionTopicSearch::begin()
{
    // Raising the counter makes runs still under way outdated. The caller keeps the returned
    // number and passes it to current and finish.
    const quint64 generation = ++_generation;
    MentionTopicSearchState next = state();
    next.loading = true;
    setState(std::move(next));
    return generation;
}

void MentionTopicSearch::finish(quint64 generation)
{
    // An outdated run must not end the loading state, which by now belongs to the newer one.
    if (!current(generation))
        return;
    MentionTopicSearchState next = state();
    next.loading = false;
    setState(std::move(next));
}

void MentionTopicSearch::showUsers(const QJsonArray &items)
{
    QList<User> users;
    for (const QJsonValue &item : items)
        users.append(User::fromJson(item.toObject()));
    // The list is complete before the state is copied, so an entry that fails to parse by throwing
    // leaves the shown users as they were.
    MentionTopicSearchState next = state();
    next.users = users;
    setState(std::move(next));
}

void MentionTopicSearch::showTopics(const QJsonArray &items)
{
    QList<Topic> topics;
    for (const QJsonValue &item : items)
        topics.append(Topic::fromJson(item.toObject()));
    MentionTopicSearchState next = state();
    next.topics = topics;
    setState(std::move(next));
}

QCoro::Task<> MentionTopicSearch::loadRecommendations()
{
    const quint64 generation = begin();
    QPointer<MentionTopicSearch> self(this);
    try {
        QCoro::Task<> loading =
            _mode == Mode::Topics ? loadTopicSuggestions(generation) : loadMentionSuggestions(generation);
        co_await std::move(loading);
    } catch (const std::exception &error) {
        writeLogLine(QStringLiteral("Picker load error: ") + QString::fromUtf8(error.what()));
    }
    // Reached after an error too, so a failed load does not leave the picker loading.
    if (self)
        self->finish(generation);
}

QCoro::Task<> MentionTopicSearch::loadTopicSuggestions(quint64 generation)
{
    QPointer<MentionTopicSearch> self(this);
    QCoro::Task<RawApiResponse> asking = TopicService::instance().getTrending(suggestionLimit);
    const RawApiResponse reply = co_await std::move(asking);
    if (!self || !self->current(generation) || !reply.success || !reply.data)
        co_return;
    // Caught in loadRecommendations, which logs the text and still ends the loading state.
    if (!reply.data->isObject())
        throw std::runtime_error("trending topics: the answer is not a map");
    self->showTopics(reply.data->toObject().value(QLatin1String("topics")).toArray());
}

// Shows cached friends at once, then asks the server for the current ones. Recommendations come
// last, and only when neither step had a friend to show.
QCoro::Task<> MentionTopicSearch::loadMentionSuggestions(quint64 generation)
{
    QPointer<MentionTopicSearch> self(this);
    bool shownAny = false;

    // The fetch passed in gives null without asking the server, so a miss fails the array test
    // below and the request further down does the real loading.
    QCoro::Task<QueryResult> cached =
        DataLayer::instance().query(friendListKey, []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(); });
    const QueryResult hit = co_await std::move(cached);
    if (!self || !self->current(generation))
        co_return;
    if (hit.data.isArray() && !hit.data.toArray().isEmpty()) {
        self->showUsers(hit.data.toArray());
        shownAny = true;
    }

    try {
        QCoro::Task<RawApiResponse> asking = FriendService::instance().getFriends();
        const RawApiResponse reply = co_await std::move(asking);
        if (!self || !self->current(generation))
            co_return;
        if (reply.success && reply.data) {
            const QJsonArray friends = listIn(reply.data, {"friends", "users", "data"});
            // An empty friend list neither wipes the cached friends on screen nor goes into the
            // cache.
            if (!friends.isEmpty()) {
                self->showUsers(friends);
                shownAny = true;
                // Written after the list is shown, so the picker does not wait for the cache.
                QCoro::Task<> keeping = DataLayer::instance().write(friendListKey, friends, friendListTtlSeconds);
                co_await std::move(keeping);
            }
        }
    } catch (const std::exception &) {
        // Falls through to the recommendations when no friend is shown.
    }
    // Checked again because the request and the cache write both wait, and the user may have typed
    // meanwhile.
    if (!self || !self->current(generation) || shownAny)
        co_return;

    QCoro::Task<RawApiResponse> recommending = FriendService::instance().getFriendRecommendations();
    const RawApiResponse reply = co_await std::move(recommending);
    if (!self || !self->current(generation) || !reply.success || !reply.data)
        co_return;
    // Recommendations are not written under the friend list's key, which would bring them back as
    // friends on the next opening.
    self->showUsers(listIn(reply.data, {"users", "items"}));
}

QCoro::Task<> MentionTopicSearch::search(QString text)
{
    const QString query = text.trimmed();
    if (query.isEmpty()) {
        // Clearing the search field brings the suggestions back. begin is not called before this,
        // since loadRecommendations takes its own generation.
        QCoro::Task<> reloading = loadRecommendations();
        co_await std::move(reloading);
        co_return;
    }
    const quint64 generation = begin();
    QPointer<MentionTopicSearch> self(this);
    const bool topics = _mode == Mode::Topics;
    try {
        QCoro::Task<RawApiResponse> asking =
            topics ? SearchService::instance().searchTopics(query) : SearchService::instance().searchUsers(query);
        const RawApiResponse reply = co_await std::move(asking);
        if (self && self->current(generation) && reply.success && reply.data) {
            const QJsonValue data = *reply.data;
            // A bare array is used as it is. In an object the key of the mode comes first, then
            // "results": {"results": [...]} works for both modes.
            QJsonValue found = data;
            if (data.isObject()) {
                const QJsonObject map = data.toObject();
                found = map.value(topics ? QLatin1String("topics") : QLatin1String("users"));
                if (found.isUndefined() || found.isNull())
                    found = map.value(QLatin1String("results"));
            }
            // An empty array clears the list, as nothing matched; anything but an array leaves the
            // former entries.
            if (found.isArray()) {
                if (topics)
                    self->showTopics(found.toArray());
                else
                    self->showUsers(found.toArray());
            }
        }
    } catch (const std::exception &error) {
        writeLogLine(QStringLiteral("Picker search error: ") + QString::fromUtf8(error.what()));
    }
    if (self)
        self->finish(generation);
}
