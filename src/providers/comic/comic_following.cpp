/*
 * Carries a follow toggle from the tap to its settled state and announces it twice through
 * changed(): the guess before the request and the outcome after it. The set of ids under way turns
 * away a second toggle of the same event, while other events go on independently.
 */
#include "providers/comic/comic_following.h"

#include "providers/comic/comic_follow_flip.h"
#include "services/api/comic/comic_service.h"
#include "services/cache/cache_keys.h"
#include "services/cache/data_layer.h"

#include <QJsonObject>

namespace {

// The server's word on the state after the change, where it gives one.
ComicEvent answered(const ComicEvent &flipped, const QJsonObject &answer)
{
    const QJsonValue followed = answer.value(QStringLiteral("isFollowed"));
    const QJsonValue count = answer.value(QStringLiteral("followCount"));
    // Only a whole number is taken as the count. For 12.5 toInteger() gives 0, which differs from
    // 12.5, so the guessed count stays.
    const bool isWhole = count.isDouble() && count.toDouble() == double(count.toInteger());
    return flipped.copyWith(isWhole ? count.toInteger() : flipped.followCount,
                            followed.isBool() ? followed.toBool() : flipped.isFollowed);
}

} // namespace

ComicFollowing &ComicFollowing::instance()
{
    static ComicFollowing *following = new ComicFollowing; // never disposed
    return *following;
}

ComicEvent ComicFollowing::applied(const ComicEvent &event, qint64 eventId, bool isFollowed, qint64 followCount)
{
    return event.id == eventId ? event.copyWith(followCount, isFollowed) : event;
}

QCoro::Task<std::optional<bool>> ComicFollowing::toggle(ComicEvent shown, DataLayer &cache)
{
    if (_toggling.contains(shown.id))
        co_return std::nullopt;
    _toggling.insert(shown.id);
    const ComicEvent flipped = ComicFollowFlip::flipped(shown);
    Q_EMIT changed(shown.id, flipped.isFollowed, flipped.followCount);

    std::optional<QJsonObject> accepted;
    try {
        ComicService comic;
        QCoro::Task<ApiResponse<QJsonObject>> request = comic.toggleFollow(shown.id);
        const ApiResponse<QJsonObject> answer = co_await std::move(request);
        // An accepted answer without data becomes an empty object, from which answered() keeps the
        // flipped flag and count. Only an unset `accepted` means failure.
        if (answer.success)
            accepted = answer.data.value_or(QJsonObject());
    } catch (...) {
        accepted.reset();
    }
    // Released before the second announcement, so a slot that asks isToggling() already gets
    // false, and before the cache work, so that does not hold up the next tap.
    _toggling.remove(shown.id);
    const ComicEvent settled = accepted ? answered(flipped, *accepted) : shown;
    Q_EMIT changed(shown.id, settled.isFollowed, settled.followCount);
    if (accepted) {
        QCoro::Task<> droppingPage = cache.invalidate(CacheKeys::comicDetail(shown.id));
        co_await std::move(droppingPage);
        QCoro::Task<> droppingTimeline = cache.invalidate(CacheKeys::comicEvents(QString()) + QLatin1Char('*'));
        co_await std::move(droppingTimeline);
    }
    co_return accepted.has_value();
}
