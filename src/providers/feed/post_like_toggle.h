#pragma once

#include "models/post.h"
#include "services/api/api_response.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

// Likes or unlikes a post that a screen shows in its own lists: the screen's
// copy changes at once, one request per post runs at a time (further taps on
// that post are ignored), an accepted change is announced to every screen,
// and a refused or failed one is rolled back where the post still shows the
// optimistic state. The screen applies the states to its lists itself.
//
// UI thread only. A running toggle outlives the screen that started it: after
// its request it touches the screen only while `owner` still exists, and the
// post leaves the running set in every case.
class PostLikeToggle {
public:
    // The post's id, its new like state, the change of its count, and for a
    // rollback the state the post must still show to be changed.
    using Apply = std::function<void(qint64 postId, bool isLiked, qint64 delta, std::optional<bool> onlyIfLiked)>;
    // Sends the like (true) or the unlike (false) of a post.
    using Request = std::function<QCoro::Task<RawApiResponse>(qint64 postId, bool like)>;

    static const QString failedText; // "操作失败，请重试"

    explicit PostLikeToggle(Request request = postServiceRequest());

    static Request postServiceRequest();

    bool isRunning(qint64 postId) const { return _running->contains(postId); }

    // Answers the text to show for a rolled-back change, or none: when the
    // server accepted it, when a request for the post was already running,
    // or when `owner` is gone.
    QCoro::Task<std::optional<QString>> toggle(Post post, QPointer<QObject> owner, Apply apply);

private:
    std::shared_ptr<QSet<qint64>> _running;
    Request _request;
};
