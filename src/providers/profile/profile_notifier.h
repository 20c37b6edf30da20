#pragma once

#include "platform/providers/provider_family.h"
#include "platform/providers/state_notifier.h"
#include "platform/providers/state_notifier_provider.h"
#include "providers/profile/profile_state.h"

#include <QMetaObject>

#include <qcorotask.h>

class ChatMessageChannel;
class DataLayer;
class PostService;

// Keeps the first page of one user's posts and loads it again each time the
// real-time channel becomes connected; creating it loads nothing. The loaded
// page is written to the cache under "user:<id>:posts:1". Overlapping loads
// are not ordered: the last to finish decides. UI thread only; the services
// must outlive it.
class ProfileNotifier final : public StateNotifier<ProfileState> {
public:
    static constexpr int pageSize = 20;

    ProfileNotifier(qint64 userId, PostService &posts, ChatMessageChannel &channel, DataLayer &dataLayer);

    void dispose() override;

private:
    qint64 _userId;
    PostService &_posts;
    DataLayer &_dataLayer;
    QMetaObject::Connection _connectionSubscription;
    QCoro::Task<> _loadPosts();
};

// One notifier per user id, kept until invalidated (the block clean-up does).
extern const ProviderFamily<StateNotifierProvider<ProfileNotifier>, qint64> profileProvider;
