#include "platform/async/clock.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "screens/home/friend_online_notice.h"
#include "services/cache/data_layer.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using testing_support::await;

namespace {

QJsonObject person(const QJsonValue &id, const QString &username, const QJsonValue &displayName = QJsonValue())
{
    QJsonObject json{{QStringLiteral("id"), id}, {QStringLiteral("username"), username}};
    if (!displayName.isNull())
        json.insert(QStringLiteral("display_name"), displayName);
    return json;
}

QJsonObject online(const QJsonValue &userId)
{
    return {{QStringLiteral("user_id"), userId}};
}

class FriendOnlineNoticeTest : public ::testing::Test {
protected:
    FriendOnlineNoticeTest()
    {
        screen.resize(400, 800);
        screen.show();
    }

    void cacheFriends(const QJsonArray &friends) { await(dataLayer.write(QStringLiteral("friend:list"), friends)); }

    // Delivers the event and lets the cache read finish.
    QString noticeAfter(const QJsonObject &event)
    {
        notice.onFriendOnline(event);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return host->current() ? host->current()->text() : QString();
    }

    ManualClock clock;
    DataLayer dataLayer{clock};
    QWidget screen;
    SnackBarHost *host = new SnackBarHost(&screen, clock);
    FriendOnlineNotice notice{&screen, dataLayer};
};

TEST_F(FriendOnlineNoticeTest, AnnouncesCachedFriendsByTheirBestName)
{
    cacheFriends({QStringLiteral("not a friend"), person(7, QStringLiteral("xiaoming"), QStringLiteral("小明")),
                  person(8, QStringLiteral("lihua")), person(9, QStringLiteral("wang"), QString())});
    struct Case {
        QJsonValue userId;
        QString shown;
    };
    const Case cases[] = {
        {7, QStringLiteral("小明 上线了")},
        {8, QStringLiteral("lihua 上线了")},
        {9, QStringLiteral("wang 上线了")}, // an empty display name counts as none
        {QStringLiteral("7"), QString()},   // ids are compared as they are sent
        {42, QString()},
    };
    for (const Case &c : cases) {
        host->dismiss();
        EXPECT_EQ(noticeAfter(online(c.userId)), c.shown) << c.userId.toVariant().toString().toStdString();
    }
}

TEST_F(FriendOnlineNoticeTest, StaysQuietWithoutACachedListOrAUserId)
{
    EXPECT_EQ(noticeAfter(online(7)), QString()) << "nothing cached";
    cacheFriends({person(7, QStringLiteral("xiaoming"))});
    EXPECT_EQ(noticeAfter({}), QString());
    EXPECT_EQ(noticeAfter(online(QJsonValue())), QString());
}

TEST_F(FriendOnlineNoticeTest, NoticeCarriesAGreenDotAndLeavesAfterThreeSeconds)
{
    cacheFriends({person(7, QStringLiteral("xiaoming"), QStringLiteral("小明"))});
    ASSERT_EQ(noticeAfter(online(7)), QStringLiteral("小明 上线了"));
    EXPECT_TRUE(host->current()->findChild<QWidget *>(QStringLiteral("snackBarDot")));
    clock.advance(std::chrono::milliseconds(2999));
    EXPECT_TRUE(host->current());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(host->current());
}

} // namespace
