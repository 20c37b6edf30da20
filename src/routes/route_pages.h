#pragma once

#include "models/conversation.h"
#include "models/identity_application.h"
#include "models/post.h"
#include "models/user.h"

#include <QString>

#include <optional>

class QWidget;

// Builds the page of every named route. The route table decides which page a
// name leads to and with which values; this decides how the page is made, so
// the table can be exercised without the screens behind it.
class RoutePages {
public:
    virtual ~RoutePages() = default;

    virtual QWidget *splash() = 0;
    virtual QWidget *login() = 0;
    virtual QWidget *registration() = 0;
    virtual QWidget *forgotPassword() = 0;
    // No tab: the home screen's default one.
    virtual QWidget *home(std::optional<int> initialTab) = 0;
    virtual QWidget *notifications() = 0;
    virtual QWidget *friends(const QString &title) = 0;
    virtual QWidget *createPost(std::optional<qint64> communityId, std::optional<QString> communityName,
                                std::optional<Post> quotedPost) = 0;
    virtual QWidget *editProfile() = 0;
    virtual QWidget *identityCenter() = 0;
    virtual QWidget *identityApplication(std::optional<QString> initialRoleName) = 0;
    virtual QWidget *identityDetail(const IdentityApplication &application) = 0;
    virtual QWidget *settings() = 0;
    virtual QWidget *deployments() = 0;
    virtual QWidget *blockedUsers() = 0;
    virtual QWidget *privacyPolicy() = 0;
    virtual QWidget *termsOfService() = 0;
    virtual QWidget *openSource() = 0;
    virtual QWidget *comicTimeline() = 0;
    // No event: publishing a new one.
    virtual QWidget *comicUpload(std::optional<qint64> eventId) = 0;
    virtual QWidget *comicMyEvents() = 0;
    virtual QWidget *comicDetail(qint64 eventId) = 0;
    virtual QWidget *communityList() = 0;
    virtual QWidget *communityCreate() = 0;
    virtual QWidget *communityDetail(qint64 communityId) = 0;
    virtual QWidget *communityChat(qint64 communityId) = 0;
    virtual QWidget *communityManage(qint64 communityId) = 0;
    virtual QWidget *userProfile(const User &user) = 0;
    virtual QWidget *postDetail(qint64 postId) = 0;
    virtual QWidget *topicSearchResults(const QString &topicName) = 0;
    virtual QWidget *chatRoom(const Conversation &conversation) = 0;
};
