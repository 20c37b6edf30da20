#pragma once

#include "platform/async/task_helpers.h"

#include <QDialog>
#include <QObject>

#include <qcorotask.h>

// Completes `answer` with `dismissed` when `dialog` is destroyed before it
// answered (its window went away with it open), so that whoever awaits the
// answer goes on instead of waiting, and holding its state, for ever.
template<typename T>
void answerWhenDestroyed(QObject *dialog, Pending<T> answer, T dismissed)
{
    QObject::connect(dialog, &QObject::destroyed,
                     [answer, dismissed = std::move(dismissed)]() mutable { answer.complete(std::move(dismissed)); });
}

// Opens `dialog` (modal to its window, without blocking) and deletes it once closed; true when the
// user accepted it, false when it was rejected, closed or went with its window.
inline QCoro::Task<bool> askAccepted(QDialog *dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    Pending<bool> answer;
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [answer](int code) mutable { answer.complete(code == QDialog::Accepted); });
    answerWhenDestroyed(dialog, answer, false);
    dialog->open();
    return answer.wait();
}
