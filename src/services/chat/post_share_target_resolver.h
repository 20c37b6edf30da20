#pragma once

#include "models/community.h"
#include "models/conversation.h"
#include "models/user.h"
#include "services/api/api_response.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcorotask.h>

class DataLayer;

enum class PostShareTargetType { friend_, community };

// One chat a post can be shared into: a friend's private conversation or a
// community's group chat. A value; selection and results are keyed by stableKey.
struct PostShareTarget {
    PostShareTargetType type = PostShareTargetType::friend_;
    std::optional<User> user{};
    std::optional<Community> community{};
    int sourceIndex = 0;
    bool isRecent = false;

    // "friend:" + user id or "community:" + community id (0 when missing).
    QString stableKey() const;
    QString title() const;
    QString subtitle() const;
    PostShareTarget copyWith(bool recent) const;
};

// Gathers the chats a post can be shared into: the friends, the user's
// communities and the recent conversations, each from the cache first (the
// conversations never from the network), with the friends and communities
// of the most recent conversations first. A list the server cannot give
// ends empty; only a failing read of the local conversations fails the load.
class PostShareTargetResolver {
public:
    struct Sources {
        DataLayer *dataLayer = nullptr;
        std::function<QCoro::Task<RawApiResponse>()> getFriends;
        std::function<QCoro::Task<RawApiResponse>()> getMyCommunities;
        static Sources app();
    };

    explicit PostShareTargetResolver(Sources sources = Sources::app());

    QCoro::Task<QList<PostShareTarget>> loadTargets();

    static constexpr qint64 listTtlSeconds = 300;

private:
    QCoro::Task<QList<User>> _loadFriends();
    QCoro::Task<QList<Community>> _loadCommunities();
    QCoro::Task<QList<Conversation>> _loadConversations();

    Sources _sources;
};

QList<User> parsePostShareFriends(const QJsonValue &data);
QList<Community> parsePostShareCommunities(const QJsonValue &data);
QJsonArray _extractPostShareItems(const QJsonValue &data, const QStringList &keys);
QStringList postShareRecentTargetKeys(const QList<Conversation> &conversations);
QList<PostShareTarget> sortPostShareTargetsByConversationOrder(const QList<Conversation> &conversations,
                                                               const QList<PostShareTarget> &targets);
QList<PostShareTarget> filterPostShareTargets(const QList<PostShareTarget> &targets, const QString &query);
