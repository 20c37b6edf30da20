#pragma once

#include "platform/async/task_helpers.h"

#include <QObject>

// Completes `answer` with `dismissed` when `dialog` is destroyed before it
// answered (its window went away with it open), so that whoever awaits the
// answer goes on instead of waiting, and holding its state, for ever.
template<typename T>
void answerWhenDestroyed(QObject *dialog, Pending<T> answer, T dismissed)
{
    QObject::connect(dialog, &QObject::destroyed,
                     [answer, dismissed = std::move(dismissed)]() mutable { answer.complete(std::move(dismissed)); });
}
