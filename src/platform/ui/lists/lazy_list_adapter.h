#pragma once

class QWidget;

// What a LazyListView shows. The view asks for row widgets of a kind, binds
// them to an index when they come into view and hands them back to a pool of
// that kind when they leave, so a row widget must show whatever bindRow last
// gave it. Rows are ordinary widgets: buttons and fields in them work.
class LazyListAdapter {
public:
    virtual ~LazyListAdapter() = default;

    virtual int count() const = 0;
    // Rows of the same kind can stand in for each other.
    virtual int kindOf(int index) const
    {
        (void)index;
        return 0;
    }
    virtual QWidget *createRow(int kind) = 0;
    virtual void bindRow(QWidget *row, int index) = 0;
};
