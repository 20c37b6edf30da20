/*
 * Loads the first page of a user's posts whenever the channel reports a connection, and publishes
 * each step as a changed copy of the state. The query goes through the data layer, whose fetcher
 * calls the post service and reduces the answer to a bare list with postsOf. The outcome is one of
 * three: a parsed page, no page at all, or an error text.
 */
#include "providers/profile/profile_notifier.h"

#include "platform/async/task_helpers.h"
#include "services/api/posts/post_service.h"
#include "services/cache/data_layer.h"
#include "services/chat/chat_message_channel.h"
#include "services/realtime/websocket_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <exception>

namespace {

// The posts of a page answer: a list, a map's "posts", either possibly sent as JSON text.
QJsonValue postsOf(const QJsonValue &data)
{
    if (data.isString()) {
        const QJsonDocument decoded = QJsonDocument::fromJson(data.toString().toUtf8());
        // Text such as {"posts":[]} is decoded and sent through the same rules again. Text that is
        // not JSON gives an empty object, so the result is Undefined, which the load treats as no
        // page.
        return postsOf(decoded.isArray() ? QJsonValue(decoded.array()) : QJsonValue(decoded.object()));
    }
    if (data.isObject())
        return data.toObject().value(QLatin1String("posts"));
    return data.isArray() ? data : QJsonValue();
}

QString failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

ProfileNotifier::ProfileNotifier(qint64 userId, PostService &posts, ChatMessageChannel &channel, DataLayer &dataLayer)
    : StateNotifier<ProfileState>(ProfileState{}), _userId(userId), _posts(posts), _dataLayer(dataLayer)
{
    // The handle is kept so that dispose() can end the subscription before the object itself is
    // destroyed.
    _connectionSubscription = connect(&channel, &ChatMessageChannel::connectionStream, this, [this](bool connected) {
        if (connected)
            startDetached(_loadPosts(), QStringLiteral("profile posts"));
    });
}

void ProfileNotifier::dispose()
{
    disconnect(_connectionSubscription);
    StateNotifier<ProfileState>::dispose();
}

QCoro::Task<> ProfileNotifier::_loadPosts()
{
    // Every load starts over: a finished one leaves postsPage at 2, and without this reset the key
    // and the request below would ask for page 2.
    setState(state().copyWith({.postsPage = 1, .postsHasMore = true}));
    setState(state().copyWith({.isLoadingPosts = true, .clearError = true}));
    const int page = state().postsPage;
    const QString key = QStringLiteral("user:%1:posts:%2").arg(_userId).arg(page);
    // The fetcher captures these copies instead of this, since it may still run when the notifier
    // is gone.
    PostService *posts = &_posts;
    const qint64 userId = _userId;
    QPointer<ProfileNotifier> self(this);
    std::exception_ptr failure;
    try {
        auto query = _dataLayer.query(
            key,
            [posts, userId, page]() -> QCoro::Task<QJsonValue> {
                auto request = posts->getUserPosts(userId, page);
                const RawApiResponse answer = co_await std::move(request);
                // A refused answer becomes null, which ends the load below without an error text
                // and leaves the posts already shown.
                if (!answer.success || !answer.data)
                    co_return QJsonValue();
                co_return postsOf(*answer.data);
            },
            true);
        const QueryResult result = co_await std::move(query);
        if (!self)
            co_return;
        if (result.data.isNull() || result.data.isUndefined()) {
            setState(state().copyWith({.postsHasMore = false, .isLoadingPosts = false, .isInitialLoading = false}));
            co_return;
        }
        QList<Post> loaded;
        for (const QJsonValue &element : apiDataAs<QJsonArray>(result.data)) {
            // One bad element rejects the whole page; the posts shown before stay, as the new ones
            // are still in a local list.
            if (!element.isObject())
                throw std::runtime_error("a post is not a JSON object");
            loaded.append(Post::fromJson(element.toObject()));
        }
        // 20 posts mean there may be more, 19 mean the end. Worked out before the list is moved
        // away.
        const bool full = loaded.size() >= pageSize;
        setState(state().copyWith({.userPosts = std::move(loaded),
                                   .postsPage = page + 1,
                                   .postsHasMore = full,
                                   .isLoadingPosts = false,
                                   .isInitialLoading = false}));
    } catch (...) {
        failure = std::current_exception();
    }
    // The exception may have arrived after the notifier was destroyed, so self is tested here too.
    if (failure && self)
        setState(state().copyWith({.isLoadingPosts = false, .isInitialLoading = false, .error = failureText(failure)}));
}

const ProviderFamily<StateNotifierProvider<ProfileNotifier>, qint64> profileProvider([](Ref &, const qint64 &userId) {
    return std::make_unique<ProfileNotifier>(userId, PostService::instance(), WebSocketService::instance(),
                                             DataLayer::instance());
});
