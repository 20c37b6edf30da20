/*
 * Pairs a list in order of use with a hash of iterators into it, so lookup, reordering and
 * eviction need no search. Both must change together, along with the byte count.
 */
#include "platform/ui/images/image_memory_cache.h"

std::optional<QImage> ImageMemoryCache::find(const QString &key)
{
    const auto it = _entries.constFind(key);
    if (it == _entries.cend())
        return std::nullopt;
    // Splicing moves the node without copying it, and the iterator in the hash stays valid.
    _order.splice(_order.begin(), _order, *it);
    return _order.front().image;
}

void ImageMemoryCache::insert(const QString &key, const QImage &image)
{
    if (const auto it = _entries.constFind(key); it != _entries.cend()) {
        _bytes -= (*it)->image.sizeInBytes();
        _order.erase(*it);
        _entries.erase(it);
    }
    const qint64 size = image.sizeInBytes();
    if (size > _budget)
        return;
    // Makes room first: with a budget of 100, an image of 30 evicts down to 70.
    evictTo(_budget - size);
    _order.push_front({key, image});
    _entries.insert(key, _order.begin());
    _bytes += size;
}

void ImageMemoryCache::clear()
{
    _order.clear();
    _entries.clear();
    _bytes = 0;
}

void ImageMemoryCache::evictTo(qint64 budget)
{
    while (_bytes > budget && !_order.empty()) {
        _bytes -= _order.back().image.sizeInBytes();
        // The key lives in the node, so the hash entry goes before the node.
        _entries.remove(_order.back().key);
        _order.pop_back();
    }
}
