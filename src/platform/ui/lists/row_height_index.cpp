/*
 * Keeps row heights in a plain vector and their partial sums in a Fenwick tree, so an offset reads
 * one tree node per set bit of the row index. Changing the number of rows rebuilds the tree in
 * linear time, while a new measurement adds its difference along one path. The measured flags stay
 * out of the sums, so forgetting measurements moves no offset. Callers pass indices and ranges
 * that lie within the rows.
 */
#include "platform/ui/lists/row_height_index.h"

#include <algorithm>
#include <bit>

void RowHeightIndex::reset(int count, int estimate)
{
    _estimate = estimate;
    _heights.assign(std::size_t(count), estimate);
    _measured.assign(std::size_t(count), false);
    rebuild();
}

void RowHeightIndex::reshape(int count)
{
    _heights.resize(std::size_t(count), _estimate);
    _measured.assign(std::size_t(count), false);
    rebuild();
}

void RowHeightIndex::insert(int first, int count)
{
    _heights.insert(_heights.begin() + first, std::size_t(count), _estimate);
    _measured.insert(_measured.begin() + first, std::size_t(count), false);
    rebuild();
}

void RowHeightIndex::remove(int first, int count)
{
    _heights.erase(_heights.begin() + first, _heights.begin() + first + count);
    _measured.erase(_measured.begin() + first, _measured.begin() + first + count);
    rebuild();
}

void RowHeightIndex::forgetMeasurements()
{
    std::fill(_measured.begin(), _measured.end(), false);
}

void RowHeightIndex::forget(int first, int count)
{
    std::fill(_measured.begin() + first, _measured.begin() + first + count, false);
}

void RowHeightIndex::setMeasured(int index, int height)
{
    const auto i = std::size_t(index);
    _measured[i] = true;
    if (_heights[i] == height)
        return;
    // The tree takes the difference, so this comes before the old height is overwritten: 40
    // becoming 55 adds 15.
    add(index, qint64(height) - _heights[i]);
    _heights[i] = height;
}

qint64 RowHeightIndex::offsetOf(int index) const
{
    qint64 sum = 0;
    // Each step drops the lowest set bit: row 6 reads nodes 6 and 4, which hold rows 4 to 5 and 0
    // to 3.
    for (std::size_t i = std::size_t(index); i > 0; i -= i & (~i + 1))
        sum += _tree[i];
    return sum;
}

// Walks down the tree by powers of two to the last row whose offset is at
// most `offset`.
int RowHeightIndex::indexAt(qint64 offset) const
{
    if (_heights.empty())
        return 0;
    std::size_t position = 0;
    qint64 remaining = offset;
    for (std::size_t step = std::bit_floor(_heights.size()); step > 0; step >>= 1) {
        const std::size_t next = position + step;
        // For heights 10, 20, 30 and offset 30, step 2 takes node 2 (sum 30) and step 1 fails with
        // nothing left, giving row 2.
        if (next <= _heights.size() && _tree[next] <= remaining) {
            position = next;
            remaining -= _tree[next];
        }
    }
    // An offset at or past the total walks to the row count itself, one beyond the last row.
    return int(std::min(position, _heights.size() - 1));
}

void RowHeightIndex::rebuild()
{
    _tree.assign(_heights.size() + 1, 0);
    for (std::size_t i = 1; i <= _heights.size(); ++i) {
        _tree[i] += _heights[i - 1];
        // Smaller nodes have already passed their sums up, so node i is complete here and one pass
        // is enough.
        const std::size_t parent = i + (i & (~i + 1));
        if (parent <= _heights.size())
            _tree[parent] += _tree[i];
    }
}

void RowHeightIndex::add(int index, qint64 delta)
{
    for (std::size_t i = std::size_t(index) + 1; i < _tree.size(); i += i & (~i + 1))
        _tree[i] += delta;
}
