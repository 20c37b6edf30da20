/*
 * Implements the RoutePages interface with the client's real screens, so code that holds only the
 * interface can open a page without including its screen class. The object keeps what the pages
 * share, the provider container and the services, and hands it to the pages that need it as they
 * are built.
 */
#pragma once

#include "app/app_services.h"
#include "routes/route_pages.h"
#include "screens/splash/splash_dependencies.h"

class ProviderContainer;

// The client's pages behind the route table.
class AppRoutePages : public RoutePages {
public:
    // The services' data layer, clock and real-time connection must be set: the splash, sign-in,
    // password and home pages rely on them.
    AppRoutePages(ProviderContainer &container, AppServices services);

    // This and the methods below return a new widget on each call, owned by the caller.
    QWidget *splash() override;
    QWidget *login() override;
    QWidget *registration() override;
    QWidget *forgotPassword() override;
    QWidget *home(std::optional<int> initialTab) override;
    QWidget *notifications() override;
    QWidget *friends(const QString &title) override;
    QWidget *createPost(std::optional<qint64> communityId, std::optional<QString> communityName,
                        std::optional<Post> quotedPost) override;
    QWidget *editProfile() override;
    QWidget *identityCenter() override;
    QWidget *identityApplication(std::optional<QString> initialRoleName) override;
    QWidget *identityDetail(const IdentityApplication &application) override;
    QWidget *settings() override;
    QWidget *deployments() override;
    QWidget *blockedUsers() override;
    QWidget *privacyPolicy() override;
    QWidget *termsOfService() override;
    QWidget *openSource() override;
    QWidget *comicTimeline() override;
    QWidget *comicUpload(std::optional<qint64> eventId) override;
    QWidget *comicMyEvents() override;
    QWidget *comicDetail(qint64 eventId) override;
    QWidget *communityList() override;
    QWidget *communityCreate() override;
    QWidget *communityDetail(qint64 communityId) override;
    QWidget *communityChat(qint64 communityId) override;
    QWidget *communityManage(qint64 communityId) override;
    QWidget *userProfile(const User &user) override;
    QWidget *postDetail(qint64 postId) override;
    QWidget *topicSearchResults(const QString &topicName) override;
    QWidget *chatRoom(const Conversation &conversation) override;

private:
    // Builds a fresh set on each call, with hooks bound to the container.
    SplashDependencies splashDependencies();

    // Not owned; it must outlive this object and the splash page's hooks.
    ProviderContainer &_container;
    // Held by value, but its raw pointers still refer to objects owned elsewhere, which must live
    // as long as the pages.
    AppServices _services;
};
