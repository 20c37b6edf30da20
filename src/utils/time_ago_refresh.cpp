/*
 * Relative times are kept current by one process-wide timer that rearms itself each minute and
 * signals every follower. A follower is a child object of the widget it serves; it holds the time
 * and the callback, and formats the one into the other. Calling follow again finds the same child
 * and replaces its contents, so recycled rows do not pile up followers.
 */
#include "utils/time_ago_refresh.h"

#include "platform/async/clock.h"
#include "utils/app_date_utils.h"

#include <QObject>
#include <QWidget>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// One process-wide beat a minute apart, armed once the first time is shown.
class MinuteBeat : public QObject {
    Q_OBJECT
public:
    static MinuteBeat &instance()
    {
        static MinuteBeat beat;
        return beat;
    }

    void useClock(Clock *clock)
    {
        // A running beat is armed again, so its minute starts over on the new clock; an idle one
        // stays idle.
        _clock = clock ? clock : &Clock::system();
        if (_timer.isActive())
            arm();
    }

    void ensureRunning()
    {
        if (!_timer.isActive())
            arm();
    }

Q_SIGNALS:
    void minutePassed();

private:
    void arm()
    {
        _timer.cancel();
        _timer = _clock->singleShot(1min, this, [this] {
            // The timer fires once, so the next minute is armed here, before any slot runs.
            arm();
            Q_EMIT minutePassed();
        });
    }

    Clock *_clock = &Clock::system();
    TimerHandle _timer;
};

// What one owner shows; a child of the owner, so it goes with it.
class TimeAgoFollower : public QObject {
    Q_OBJECT
public:
    explicit TimeAgoFollower(QWidget *owner) : QObject(owner), _owner(owner)
    {
        connect(&MinuteBeat::instance(), &MinuteBeat::minutePassed, this, [this] {
            // A hidden owner is skipped and catches up at the first beat after it is visible
            // again.
            if (_owner->isVisible())
                refresh();
        });
    }

    void set(std::optional<QDateTime> time, std::function<void(const QString &)> show)
    {
        _time = std::move(time);
        _show = std::move(show);
        refresh();
    }

private:
    void refresh()
    {
        if (_show)
            _show(AppDateUtils::formatTimeAgo(_time));
    }

    QWidget *_owner;
    std::optional<QDateTime> _time;
    std::function<void(const QString &)> _show;
};

} // namespace

namespace TimeAgoRefresh {

void follow(QWidget *owner, std::optional<QDateTime> time, std::function<void(const QString &ago)> show)
{
    // Searching direct children only keeps a follower that belongs to a nested widget from being
    // taken for this owner's.
    auto *follower = owner->findChild<TimeAgoFollower *>(QString(), Qt::FindDirectChildrenOnly);
    if (!follower)
        follower = new TimeAgoFollower(owner);
    follower->set(std::move(time), std::move(show));
    MinuteBeat::instance().ensureRunning();
}

void setClock(Clock *clock)
{
    MinuteBeat::instance().useClock(clock);
}

} // namespace TimeAgoRefresh

#include "time_ago_refresh.moc"
