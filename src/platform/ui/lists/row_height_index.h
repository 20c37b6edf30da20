#pragma once

#include <QtGlobal>

#include <vector>

// Heights of a list's rows with fast offsets: the offset of a row, the row at
// an offset and a height change each take logarithmic time, so lists of a
// hundred thousand rows lay out in the time of a few. Rows never measured
// count with the estimate.
class RowHeightIndex {
public:
    void reset(int count, int estimate);
    // Keeps the first `count` heights as estimates (fewer or more rows: cut, or
    // filled with the estimate) and forgets every measurement, so offsets stay
    // close to what they were until the rows are measured again.
    void reshape(int count);
    void insert(int first, int count);
    void remove(int first, int count);
    // Forgets every measurement (the width changed); the old heights stay as estimates.
    void forgetMeasurements();
    void forget(int first, int count);

    int count() const { return int(_heights.size()); }
    int height(int index) const { return _heights[std::size_t(index)]; }
    bool isMeasured(int index) const { return _measured[std::size_t(index)]; }
    void setMeasured(int index, int height);

    qint64 offsetOf(int index) const; // sum of the heights before the row
    qint64 total() const { return offsetOf(count()); }
    qint64 sum(int first, int count) const { return offsetOf(first + count) - offsetOf(first); }
    // The row that covers the offset, clamped to the rows there are.
    int indexAt(qint64 offset) const;

private:
    void rebuild();
    void add(int index, qint64 delta);

    int _estimate = 0;
    std::vector<int> _heights;
    std::vector<bool> _measured;
    std::vector<qint64> _tree; // Fenwick tree, 1-based
};
