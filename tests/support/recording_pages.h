/*
 * Answers each page request with a plain widget that carries its kind and values as text, so a
 * test can check where a route led without building real screens. The overrides only turn their
 * arguments into a detail string; page() makes the widget and logs it in `built`. A test reads a
 * single page through kindOf() and detailOf(), or the whole order of creation from `built`.
 */
#pragma once

#include "routes/route_pages.h"

#include <QStringList>
#include <QWidget>

// Pages that only say what they are and what they were opened with: the
// object name is the page's kind, the "detail" property its values.
class RecordingPages : public RoutePages {
public:
    // A missing page reads as "null", so a comparison in a test fails with readable text instead
    // of crashing.
    static QString kindOf(const QWidget *page) { return page ? page->objectName() : QStringLiteral("null"); }
    // Empty both for a null page and for a page without values; kindOf() tells the two apart.
    static QString detailOf(const QWidget *page) { return page ? page->property("detail").toString() : QString(); }

    // Grows with each request and is not cleared here, so asking twice for the same page leaves
    // two entries.
    QStringList built; // "kind detail" of every page made, in order

    QWidget *splash() override { return page(QStringLiteral("splash")); }
    QWidget *login() override { return page(QStringLiteral("login")); }
    QWidget *registration() override { return page(QStringLiteral("register")); }
    QWidget *forgotPassword() override { return page(QStringLiteral("forgot")); }
    // No tab is logged as "home -" and tab 0 as "home 0", so the two stay distinct.
    QWidget *home(std::optional<int> tab) override { return page(QStringLiteral("home"), text(tab)); }
    QWidget *notifications() override { return page(QStringLiteral("notifications")); }
    QWidget *friends(const QString &title) override { return page(QStringLiteral("friends"), title); }
    // The detail is community id, community name and quoted post id, with "-" for each absent one:
    // community 3 without a name, quoting post 9, gives "3/-/9". A name that is present but empty
    // stays empty.
    QWidget *createPost(std::optional<qint64> communityId, std::optional<QString> communityName,
                        std::optional<Post> quotedPost) override
    {
        const QString quoted = quotedPost ? QString::number(quotedPost->id) : QStringLiteral("-");
        return page(QStringLiteral("createPost"),
                    text(communityId) + u'/' + communityName.value_or(QStringLiteral("-")) + u'/' + quoted);
    }
    QWidget *editProfile() override { return page(QStringLiteral("editProfile")); }
    QWidget *identityCenter() override { return page(QStringLiteral("identityCenter")); }
    QWidget *identityApplication(std::optional<QString> role) override
    {
        return page(QStringLiteral("identityApplication"), role.value_or(QStringLiteral("-")));
    }
    QWidget *identityDetail(const IdentityApplication &application) override
    {
        return page(QStringLiteral("identityDetail"), QString::number(application.id));
    }
    QWidget *settings() override { return page(QStringLiteral("settings")); }
    QWidget *deployments() override { return page(QStringLiteral("deployments")); }
    QWidget *blockedUsers() override { return page(QStringLiteral("blockedUsers")); }
    QWidget *privacyPolicy() override { return page(QStringLiteral("privacy")); }
    QWidget *termsOfService() override { return page(QStringLiteral("terms")); }
    QWidget *openSource() override { return page(QStringLiteral("openSource")); }
    QWidget *comicTimeline() override { return page(QStringLiteral("comicTimeline")); }
    QWidget *comicUpload(std::optional<qint64> eventId) override
    {
        return page(QStringLiteral("comicUpload"), text(eventId));
    }
    QWidget *comicMyEvents() override { return page(QStringLiteral("comicMyEvents")); }
    QWidget *comicDetail(qint64 eventId) override
    {
        return page(QStringLiteral("comicDetail"), QString::number(eventId));
    }
    QWidget *communityList() override { return page(QStringLiteral("communityList")); }
    QWidget *communityCreate() override { return page(QStringLiteral("communityCreate")); }
    QWidget *communityDetail(qint64 id) override
    {
        return page(QStringLiteral("communityDetail"), QString::number(id));
    }
    QWidget *communityChat(qint64 id) override { return page(QStringLiteral("communityChat"), QString::number(id)); }
    QWidget *communityManage(qint64 id) override
    {
        return page(QStringLiteral("communityManage"), QString::number(id));
    }
    // Only the id is kept, so a test cannot tell from the page whether the user's other fields
    // came through.
    QWidget *userProfile(const User &user) override
    {
        return page(QStringLiteral("userProfile"), QString::number(user.id));
    }
    QWidget *postDetail(qint64 postId) override { return page(QStringLiteral("postDetail"), QString::number(postId)); }
    QWidget *topicSearchResults(const QString &topic) override { return page(QStringLiteral("topic"), topic); }
    // The detail joins id, type, both user ids and the unread count in that order: conversation 7
    // of type "x" between users 1 and 2 with 4 unread gives "7/x/1/2/4".
    QWidget *chatRoom(const Conversation &conversation) override
    {
        return page(QStringLiteral("chatRoom"), QString::number(conversation.id) + u'/' + conversation.type + u'/'
                                                    + QString::number(conversation.user1Id) + u'/'
                                                    + QString::number(conversation.user2Id) + u'/'
                                                    + QString::number(conversation.unreadCount));
    }

private:
    // Used with int and qint64. The test is on presence and not on value, so 0 is written as "0".
    template<typename T>
    static QString text(const std::optional<T> &value)
    {
        return value ? QString::number(*value) : QStringLiteral("-");
    }

    // The widget has no parent and no pointer to it is kept here, so the caller has to see to its
    // deletion.
    QWidget *page(const QString &kind, const QString &detail = {})
    {
        auto *widget = new QWidget;
        widget->setObjectName(kind);
        widget->setProperty("detail", detail);
        // Trimming drops the space left by an empty detail: "splash" and not "splash ". The
        // widget's property keeps the detail untrimmed.
        built << (kind + u' ' + detail).trimmed();
        return widget;
    }
};
