#include "providers/notifications/notifications_notifier.h"

#include "services/cache/data_layer.h"
#include "support/await_task.h"
#include "support/fake_backend/wait_until.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using testing_support::await;
using testing_support::waitUntil;

namespace {

class NotificationsUnreadTest : public ::testing::Test {
protected:
    NotificationsNotifier::Services services()
    {
        NotificationsNotifier::Services s;
        s.getUnreadCount = [this]() -> QCoro::Task<RawApiResponse> {
            ++requests;
            QCoro::Task<RawApiResponse> waiting = answer->wait();
            co_return co_await std::move(waiting);
        };
        s.dataLayer = &layer;
        return s;
    }

    void answerWith(const QJsonValue &data, bool success = true)
    {
        RawApiResponse response;
        response.success = success;
        response.data = data;
        answer->complete(response);
    }

    ManualClock clock;
    DataLayer layer{clock};
    std::shared_ptr<Pending<RawApiResponse>> answer = std::make_shared<Pending<RawApiResponse>>();
    int requests = 0;
};

TEST_F(NotificationsUnreadTest, ConcurrentRefreshesShareOneRequest)
{
    NotificationsNotifier notifier(services());
    int done = 0;
    auto refresh = [](NotificationsNotifier &notifier, int &done) -> QCoro::Task<> {
        QCoro::Task<> refreshing = notifier.refreshUnreadCount();
        co_await std::move(refreshing);
        ++done;
    };
    startDetached(refresh(notifier, done));
    startDetached(refresh(notifier, done));
    EXPECT_EQ(requests, 1);
    answerWith(QJsonObject{{"unread_count", 12}});
    ASSERT_TRUE(waitUntil([&] { return done == 2; }));
    EXPECT_EQ(notifier.state().unreadCount, 12);

    answer = std::make_shared<Pending<RawApiResponse>>();
    answerWith(QJsonObject{{"count", "3"}});
    await(notifier.refreshUnreadCount());
    EXPECT_EQ(requests, 2) << "a refresh after the first ended asks again";
    EXPECT_EQ(notifier.state().unreadCount, 3);
}

TEST_F(NotificationsUnreadTest, UnusableAnswersLeaveTheCountAsItWas)
{
    struct Case {
        const char *name;
        QJsonValue data;
        bool success;
        int expected;
    };
    const Case cases[] = {
        {"JSON text", QStringLiteral("{\"unread_count\": 4}"), true, 4},
        {"refused", QJsonObject{{"unread_count", 9}}, false, 4},
        {"not a map", QJsonValue(7), true, 4},
        {"unreadable count", QJsonObject{{"unread_count", "many"}}, true, 4},
        {"unread_count wins over count", QJsonObject{{"unread_count", 0}, {"count", 5}}, true, 0},
    };
    NotificationsNotifier notifier(services());
    for (const Case &c : cases) {
        answer = std::make_shared<Pending<RawApiResponse>>();
        answerWith(c.data, c.success);
        await(notifier.refreshUnreadCount());
        EXPECT_EQ(notifier.state().unreadCount, c.expected) << c.name;
    }
}

TEST_F(NotificationsUnreadTest, SignOutResetsTheCount)
{
    NotificationsNotifier notifier(services());
    answerWith(QJsonObject{{"unread_count", 6}});
    await(notifier.refreshUnreadCount());
    ASSERT_EQ(notifier.state().unreadCount, 6);
    layer.clearAll();
    ASSERT_TRUE(waitUntil([&] { return notifier.state().unreadCount == 0; }));
    EXPECT_TRUE(notifier.state().isInitialLoading);
}

} // namespace
