/*
 * Fills the lists of the community square, both of them on an initial load and only the discovered
 * one on a search. The two operations share one counter, so whichever began last decides what is
 * shown. After waiting, each checks that the notifier still exists and that its number is the
 * latest before it touches the state.
 */
#include "providers/community/community_list_notifier.h"

#include "services/api/api_response_reader.h"
#include "services/api/communities/community_api_service.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <optional>

const QString CommunityListNotifier::loadFailedText = QStringLiteral("社群加载失败，请重试");

namespace {

// The "communities" list of an answer's object; empty for any other shape.
// Throws when an element is not a community object.
QList<Community> communitiesUnder(const std::optional<QJsonValue> &data)
{
    if (!data || !data->isObject())
        return {};
    const QJsonValue list = data->toObject().value(QLatin1String("communities"));
    return list.isArray() ? ApiResponseReader::recordsFrom<Community>(list) : QList<Community>();
}

} // namespace

CommunityListNotifier::CommunityListNotifier(CommunityApiService &api)
    : StateNotifier<CommunityListState>(CommunityListState{}), _api(api)
{
}

QCoro::Task<> CommunityListNotifier::loadInitial()
{
    const quint64 generation = ++_generation;
    setState(state().copyWith({.isLoading = true}));
    QPointer<CommunityListNotifier> self(this);
    try {
        auto mine = _api.getMy();
        auto featured = _api.list(featuredLimit, std::nullopt);
        // Both requests were made before this first wait, so the second does not start only when
        // the first has answered.
        const RawApiResponse mineAnswer = co_await std::move(mine);
        const RawApiResponse featuredAnswer = co_await std::move(featured);
        if (!self || generation != _generation)
            co_return;
        // Starts from a fresh state because copyWith cannot change `my`. The loading flag and the
        // error fall back to their defaults with it.
        CommunityListState next;
        if (mineAnswer.data && mineAnswer.data->isArray())
            next.my = ApiResponseReader::recordsFrom<Community>(*mineAnswer.data);
        next.discovered = communitiesUnder(featuredAnswer.data);
        // A full page is taken as a sign of more: 20 communities give hasMore true and offset 20,
        // 7 give false and 7.
        next.hasMore = next.discovered.size() >= featuredLimit;
        next.offset = static_cast<int>(next.discovered.size());
        setState(std::move(next));
        co_return;
    } catch (...) {
    }
    // An overtaken load leaves the loading flag alone, since the later one still needs it.
    if (self && generation == _generation)
        setState(state().copyWith({.isLoading = false, .error = loadFailedText}));
}

// The keyword is taken by value, so the coroutine keeps its own copy while the request is running.
QCoro::Task<> CommunityListNotifier::search(QString keyword)
{
    const quint64 generation = ++_generation;
    setState(state().copyWith({.isLoading = true}));
    QPointer<CommunityListNotifier> self(this);
    try {
        auto request = _api.list(searchLimit, keyword);
        const RawApiResponse answer = co_await std::move(request);
        if (!self || generation != _generation)
            co_return;
        QList<Community> found = communitiesUnder(answer.data);
        setState(state().copyWith({.isLoading = false, .discovered = std::move(found), .hasMore = false, .offset = 0}));
        co_return;
    } catch (...) {
    }
    if (self && generation == _generation)
        setState(state().copyWith({.isLoading = false, .error = loadFailedText}));
}

const StateNotifierProvider<CommunityListNotifier> communityListProvider([](Ref &) {
    return std::make_unique<CommunityListNotifier>(CommunityApiService::instance());
});
