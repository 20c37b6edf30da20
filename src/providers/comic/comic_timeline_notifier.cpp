/*
 * Serves the event timeline of the selected city. Opening, refreshing and changing the city all
 * end in reload(), which queries the data layer under the city's key and hands it fetchFirstPage()
 * as the way to the server. The JSON that comes back is parsed into a page afterwards, while
 * further pages go through the service.
 */
#include "providers/comic/comic_timeline_notifier.h"

#include "services/api/api_client.h"
#include "services/cache/cache_keys.h"
#include "services/cache/data_layer.h"

#include <QPointer>
#include <QVariantMap>

const QString ComicTimelineNotifier::allCities = QStringLiteral("全部");
const QStringList ComicTimelineNotifier::cities{
    QStringLiteral("全部"), QStringLiteral("南宁"),   QStringLiteral("桂林"), QStringLiteral("柳州"),
    QStringLiteral("北海"), QStringLiteral("梧州"),   QStringLiteral("玉林"), QStringLiteral("贵港"),
    QStringLiteral("钦州"), QStringLiteral("防城港"), QStringLiteral("百色"), QStringLiteral("河池"),
    QStringLiteral("贺州"), QStringLiteral("来宾"),   QStringLiteral("崇左")};

namespace {

// The plain GET of a city's first page: its JSON object, or null when refused.
QCoro::Task<QJsonValue> fetchFirstPage(QString city)
{
    QVariantMap query{{QStringLiteral("page"), 1}, {QStringLiteral("size"), ComicEventListNotifier::pageSize}};
    // Without a city to filter by, the query carries page and size alone.
    if (!city.isEmpty() && city != ComicTimelineNotifier::allCities)
        query.insert(QStringLiteral("city"), city);
    QCoro::Task<RawApiResponse> request = ApiClient::instance().get<QJsonValue>(QStringLiteral("/comic/events"), query);
    const RawApiResponse answer = co_await std::move(request);
    // A null value tells reload() that there is no page, since it parses objects only.
    if (!answer.success || !answer.data || !answer.data->isObject())
        co_return QJsonValue();
    co_return *answer.data;
}

} // namespace

ComicTimelineNotifier::ComicTimelineNotifier(DataLayer &dataLayer, QObject *parent)
    : ComicEventListNotifier(parent), _dataLayer(dataLayer)
{
}

QCoro::Task<> ComicTimelineNotifier::selectCity(QString city)
{
    if (city == _city)
        co_return;
    // Set before the load, because reload() reads the city from _city. A load still running for
    // the former city becomes stale in beginFirstLoad().
    _city = std::move(city);
    QCoro::Task<> loading = loadFirst();
    co_await std::move(loading);
}

QCoro::Task<> ComicTimelineNotifier::loadFirst()
{
    return reload(false);
}

QCoro::Task<> ComicTimelineNotifier::reload(bool forceRefresh)
{
    const quint64 generation = beginFirstLoad();
    QPointer<ComicTimelineNotifier> self(this);
    std::optional<ComicEventsPage> page;
    try {
        // The key and the fetch share this copy, so both name the same city even if selectCity()
        // changes _city while the query runs.
        const QString city = _city;
        QCoro::Task<QueryResult> query = _dataLayer.query(
            CacheKeys::comicEvents(city), [city] { return fetchFirstPage(city); }, forceRefresh);
        const QueryResult result = co_await std::move(query);
        if (result.data.isObject())
            page = ComicEventsPage::fromJson(result.data.toObject());
    } catch (...) {
        page.reset();
    }
    if (!self || !isCurrent(generation))
        co_return;
    if (page) {
        showFirstPage(*page);
        co_return;
    }
    ComicEventListState next = state();
    next.isLoading = false;
    setState(std::move(next));
}

QCoro::Task<ApiResponse<ComicEventsPage>> ComicTimelineNotifier::fetchPage(int page)
{
    return _comic.getEvents(pageSize, _city, page);
}
