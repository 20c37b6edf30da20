#pragma once

#include "providers/comic/comic_event_list_notifier.h"

#include <QString>
#include <QStringList>

class DataLayer;

// The event timeline filtered by city. The first page of a city comes
// through the data layer (a fresh cached copy answers without a request, also
// on refresh), each city under a key of its own; further pages come from the
// server. Failed loads end silently: the first page keeps the list as it was,
// a further page leaves paging on.
class ComicTimelineNotifier : public ComicEventListNotifier {
    Q_OBJECT
public:
    static const QString allCities; // "全部": no city filter
    static const QStringList cities;

    explicit ComicTimelineNotifier(DataLayer &dataLayer, QObject *parent = nullptr);

    const QString &selectedCity() const { return _city; }
    // Selecting the city already selected does nothing.
    QCoro::Task<> selectCity(QString city);
    QCoro::Task<> loadFirst() override;
    // `forceRefresh` skips a cached first page (after the user published an event).
    QCoro::Task<> reload(bool forceRefresh);

protected:
    QCoro::Task<ApiResponse<ComicEventsPage>> fetchPage(int page) override;
    bool retriesRefusedPages() const override { return true; }
    DataLayer &cache() override { return _dataLayer; }

private:
    DataLayer &_dataLayer;
    QString _city = allCities;
};
