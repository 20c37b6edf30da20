#pragma once

#include "platform/async/task_helpers.h"

#include <memory>

#include <qcorotask.h>

// A running operation that several callers await together. Held by pointer so
// that "is this still the same operation" is a plain pointer comparison.
using SharedOperation = std::shared_ptr<Pending<void>>;

inline SharedOperation makeOperation()
{
    return std::make_shared<Pending<void>>();
}

// Runs the task into the operation; its end (or its error) reaches every
// waiter. Tasks start at once and may end before this returns, so record the
// operation wherever the task looks for it before calling this.
inline void runOperation(const SharedOperation &operation, QCoro::Task<> task)
{
    detail::forwardInto(std::move(task), *operation);
}

inline SharedOperation shareOperation(QCoro::Task<> task)
{
    SharedOperation operation = makeOperation();
    runOperation(operation, std::move(task));
    return operation;
}
