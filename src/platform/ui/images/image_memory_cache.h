#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <list>
#include <optional>

// Decoded images by key, least recently used first out, bounded by the bytes
// the pixels take. An image larger than the whole budget is not kept.
class ImageMemoryCache {
public:
    explicit ImageMemoryCache(qint64 budgetBytes) : _budget(budgetBytes) {}

    std::optional<QImage> find(const QString &key); // a hit counts as a use
    void insert(const QString &key, const QImage &image);
    void clear();

    qint64 bytes() const { return _bytes; }
    qint64 budget() const { return _budget; }
    bool contains(const QString &key) const { return _entries.contains(key); }

private:
    struct Entry {
        QString key;
        QImage image;
    };
    void evictTo(qint64 budget);

    qint64 _budget;
    qint64 _bytes = 0;
    std::list<Entry> _order; // most recent first
    QHash<QString, std::list<Entry>::iterator> _entries;
};
