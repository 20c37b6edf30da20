#pragma once

#include "platform/ui/lists/lazy_list_adapter.h"

#include <functional>

// A list adapter made of three functions, for lists with one kind of row:
// how many rows there are, how to make a row and how to show one entry in it.
class CallbackListAdapter : public LazyListAdapter {
public:
    CallbackListAdapter(std::function<int()> count, std::function<QWidget *()> create,
                        std::function<void(QWidget *, int)> bind)
        : _count(std::move(count)), _create(std::move(create)), _bind(std::move(bind))
    {
    }

    int count() const override { return _count(); }
    QWidget *createRow(int) override { return _create(); }
    void bindRow(QWidget *row, int index) override { _bind(row, index); }

private:
    std::function<int()> _count;
    std::function<QWidget *()> _create;
    std::function<void(QWidget *, int)> _bind;
};
