#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class Clock;
class QWidget;

// Relative times ("刚刚", "3分钟前") that keep advancing while they are on
// screen: a row built a minute ago must not go on saying "刚刚".
namespace TimeAgoRefresh {

// Shows AppDateUtils::formatTimeAgo of `time` through `show` at once, and
// again each minute while `owner` is visible, for as long as it lives. A later
// call for the same owner (a recycled row bound anew) replaces both.
void follow(QWidget *owner, std::optional<QDateTime> time, std::function<void(const QString &ago)> show);

// The clock the minutes are counted on; nullptr restores the system clock.
void setClock(Clock *clock);

} // namespace TimeAgoRefresh
