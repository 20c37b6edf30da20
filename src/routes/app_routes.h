#pragma once

#include <QString>
#include <QUrl>

// The client's route names: code navigates by these, never by literals of its
// own, and the route table maps each of them to a page. Header-only and free
// of widgets, so that code without a screen (the session ending) takes its
// names from the same table.
class AppRoutes {
public:
    AppRoutes() = delete;

    static inline const QString splash = QStringLiteral("/");
    static inline const QString login = QStringLiteral("/login");
    static inline const QString registration = QStringLiteral("/register");
    static inline const QString forgotPassword = QStringLiteral("/forgot_password");
    // The home screen on its current tab, and on a given one.
    static inline const QString home = QStringLiteral("/home");
    static inline const QString search = QStringLiteral("/search");
    static inline const QString chat = QStringLiteral("/chat");
    static inline const QString profile = QStringLiteral("/profile");
    static inline const QString notifications = QStringLiteral("/notifications");
    static inline const QString friends = QStringLiteral("/friends");
    static inline const QString createPost = QStringLiteral("/create-post");
    static inline const QString editProfile = QStringLiteral("/edit-profile");
    static inline const QString identityCenter = QStringLiteral("/identity-center");
    static inline const QString identityApplication = QStringLiteral("/identity-application");
    static inline const QString identityDetail = QStringLiteral("/identity-detail");
    static inline const QString settings = QStringLiteral("/settings");
    static inline const QString deployments = QStringLiteral("/settings/deployments");
    static inline const QString blockedUsers = QStringLiteral("/blocked-users");
    static inline const QString privacyPolicy = QStringLiteral("/privacy_policy");
    static inline const QString termsOfService = QStringLiteral("/terms_of_service");
    static inline const QString openSource = QStringLiteral("/open_source");
    static inline const QString comicTimeline = QStringLiteral("/comic/timeline");
    static inline const QString comicUpload = QStringLiteral("/comic/upload");
    static inline const QString comicMyEvents = QStringLiteral("/comic/my-events");
    static inline const QString communities = QStringLiteral("/communities");
    static inline const QString communityCreate = QStringLiteral("/communities/create");
    // Pages the personal menu opens itself: outside the route table, named so
    // that they stay apart from the public and home names.
    static inline const QString friendRequests = QStringLiteral("/friend-requests");
    static inline const QString myTopics = QStringLiteral("/topics");
    static inline const QString trendingTopics = QStringLiteral("/trending-topics");

    static QString postDetailId(qint64 postId) { return QStringLiteral("/post/") + QString::number(postId); }
    // The posts of a topic. The name is percent-encoded whole (spaces, "%",
    // "#", "/" and Chinese included), so the route table reads back exactly
    // the name given.
    static QString topicPosts(const QString &topicName)
    {
        return QStringLiteral("/topics/") + QString::fromLatin1(QUrl::toPercentEncoding(topicName));
    }
};
