#pragma once

#include <QList>

#include <optional>

// One page of a paged list as the API answers it: the records in the order
// given, whether the server holds a further page, and the total number of
// records where the answer states it.
template<typename T>
struct ApiPage {
    QList<T> items{};
    bool hasMore = false;
    std::optional<qint64> total{};
};
