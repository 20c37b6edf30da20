/*
 * Loads one convention event and keeps the shown copy in step with the follow state. load()
 * publishes a loading state, awaits the data layer, which is handed fetchDetail as its source, and
 * then publishes either the event or an error text. Follow taps go out through ComicFollowing, and
 * their effect comes back through its changed signal, not through the toggle's return value.
 */
#include "providers/comic/comic_detail_notifier.h"

#include "providers/comic/comic_following.h"
#include "services/api/api_client.h"
#include "services/cache/cache_keys.h"
#include "services/cache/data_layer.h"

#include <QPointer>

namespace {

// The plain GET of the event: the answer's body, or null when refused or empty.
QCoro::Task<QJsonValue> fetchDetail(qint64 eventId)
{
    QCoro::Task<RawApiResponse> request =
        ApiClient::instance().get<QJsonValue>(QStringLiteral("/comic/events/") + QString::number(eventId));
    const RawApiResponse answer = co_await std::move(request);
    if (!answer.success || !answer.data || !answer.data->isObject())
        co_return QJsonValue();
    co_return *answer.data;
}

} // namespace

ComicDetailNotifier::ComicDetailNotifier(qint64 eventId, DataLayer &dataLayer, QObject *parent)
    : StateNotifier<ComicDetailState>(ComicDetailState{}), _eventId(eventId), _dataLayer(dataLayer)
{
    setParent(parent);
    connect(&ComicFollowing::instance(), &ComicFollowing::changed, this,
            [this](qint64 changedId, bool isFollowed, qint64 followCount) {
        // Before the first event has arrived there is nothing to patch.
        if (mounted() && state().event)
            setEventIfSame(ComicFollowing::applied(*state().event, changedId, isFollowed, followCount));
    });
}

bool ComicDetailNotifier::isTogglingFollow() const
{
    return ComicFollowing::instance().isToggling(_eventId);
}

QCoro::Task<> ComicDetailNotifier::load(bool forceRefresh)
{
    // Raising the number makes loads still waiting drop their answers, so the latest call decides
    // what is shown.
    const quint64 generation = ++_generation;
    ComicDetailState loading = state();
    loading.isLoading = true;
    loading.error.reset();
    setState(std::move(loading));

    QPointer<ComicDetailNotifier> self(this);
    ComicDetailState next = state();
    try {
        // Captured by value so that the fetch does not depend on the notifier, which may be gone
        // while it runs.
        const qint64 id = _eventId;
        QCoro::Task<QueryResult> query = _dataLayer.query(
            CacheKeys::comicDetail(id), [id] { return fetchDetail(id); }, forceRefresh);
        const QueryResult result = co_await std::move(query);
        // `self` is tested first because mounted() and _generation can be read only while the
        // notifier exists.
        if (!self || !self->mounted() || generation != _generation)
            co_return;
        // Read again after the await, because a follow change may have updated the event
        // meanwhile. If the load failed, this copy keeps the event already shown beside the error.
        next = state();
        if (result.data.isObject())
            next.event = ComicEvent::fromDetailJson(result.data.toObject());
        else
            next.error = QStringLiteral("加载失败");
    } catch (...) {
        if (!self || !self->mounted() || generation != _generation)
            co_return;
        next = state();
        next.error = QStringLiteral("网络错误，请稍后重试");
    }
    next.isLoading = false;
    setState(std::move(next));
}

QCoro::Task<> ComicDetailNotifier::toggleFollow()
{
    if (!state().event)
        co_return;
    QCoro::Task<std::optional<bool>> toggling = ComicFollowing::instance().toggle(*state().event, _dataLayer);
    co_await std::move(toggling);
}

void ComicDetailNotifier::setEventIfSame(const ComicEvent &event)
{
    if (!state().event || state().event->id != event.id)
        return;
    ComicDetailState next = state();
    next.event = event;
    setState(std::move(next));
}
