#include "providers/app_update/app_update_notifier.h"

#include "platform/async/task_helpers.h"
#include "providers/preferences_provider.h"
#include "providers/temp_preferences.h"
#include "support/fake_backend/wait_until.h"

#include "platform/providers/provider_container.h"

#include <QList>

#include <gtest/gtest.h>

#include <stdexcept>

using testing_support::await;
using testing_support::waitUntil;

namespace {

constexpr qint64 kDayMs = AppUpdateNotifier::automaticCheckSpacingMs;

AppUpdateInfo reply(std::optional<qint64> releaseId, bool available = true, bool forced = false)
{
    AppUpdateInfo info;
    info.releaseId = releaseId;
    info.updateAvailable = available;
    info.forceUpdate = forced;
    info.latestVersion = QStringLiteral("1.2.0");
    return info;
}

// The server's replies in order; an absent reply is a failed check. Each
// check waits on `gate` while it is set, so tests can overlap checks.
class AppUpdateNotifierTest : public ::testing::Test {
protected:
    AppUpdateNotifierTest()
    {
        AppUpdateNotifier::Services services;
        services.clock = &clock;
        services.check = [this]() -> QCoro::Task<AppUpdateInfo> {
            ++requests;
            if (gate) {
                auto waiting = gate->wait();
                co_await std::move(waiting);
            }
            const std::optional<AppUpdateInfo> next = replies.isEmpty() ? std::nullopt : replies.takeFirst();
            if (!next)
                throw std::runtime_error("unreachable");
            co_return *next;
        };
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            preferencesProvider.overrideWithValue(store), appUpdateServicesProvider.overrideWithValue(services)});
    }

    AppUpdateNotifier &notifier() { return container->readNotifier(appUpdateProvider); }
    AppUpdateState state() { return container->read(appUpdateProvider); }
    std::optional<AppUpdateInfo> check(bool automatic) { return await(notifier().check(automatic)); }

    TempPreferences prefs;
    std::shared_ptr<PreferencesStore> store = prefs.open();
    ManualClock clock;
    QList<std::optional<AppUpdateInfo>> replies;
    std::optional<Pending<void>> gate;
    int requests = 0;
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(AppUpdateNotifierTest, AutomaticChecksAreSpacedByADayAndAStoredTimeAheadCountsAsStale)
{
    replies = {reply(1, false), reply(1, false), reply(1, false)};
    ASSERT_TRUE(check(true));
    EXPECT_EQ(state().status, AppUpdateStatus::upToDate);
    EXPECT_EQ(store->getInt(AppUpdateNotifier::lastAutomaticCheckKey), clock.nowMs());

    clock.advance(std::chrono::milliseconds(kDayMs - 1));
    EXPECT_EQ(check(true), std::nullopt);
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(check(false)) << "a manual check is never skipped";
    EXPECT_EQ(requests, 2);

    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(check(true));
    EXPECT_EQ(requests, 3);

    await(store->setInt(AppUpdateNotifier::lastAutomaticCheckKey, clock.nowMs() + 60'000));
    replies = {reply(1, false)};
    EXPECT_TRUE(check(true));
    EXPECT_EQ(requests, 4);
}

TEST_F(AppUpdateNotifierTest, AFailedCheckKeepsTheEarlierReplyAndDoesNotCountAsTheDaysCheck)
{
    replies = {reply(7), std::nullopt};
    check(false);
    ASSERT_EQ(state().status, AppUpdateStatus::available);

    const std::optional<AppUpdateInfo> failed = check(true);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->updateAvailable);
    EXPECT_EQ(state().status, AppUpdateStatus::failed);
    EXPECT_EQ(state().error, QStringLiteral("暂时无法检查更新，请稍后重试"));
    EXPECT_EQ(state().info.releaseId, 7);
    EXPECT_EQ(store->getInt(AppUpdateNotifier::lastAutomaticCheckKey), std::nullopt);
}

TEST_F(AppUpdateNotifierTest, APutOffReleaseIsKeptQuietOnlyByAutomaticChecksOfThatRelease)
{
    replies = {reply(42)};
    check(false);
    await(notifier().dismissOptional());
    EXPECT_TRUE(state().suppressOptional);
    EXPECT_EQ(store->getInt(AppUpdateNotifier::dismissedReleaseKey), 42);

    struct Case {
        const char *what;
        AppUpdateInfo reply;
        bool automatic;
        bool suppressed;
    };
    const Case cases[] = {
        {"automatic, same release", reply(42), true, true},
        {"manual, same release", reply(42), false, false},
        {"automatic, newer release", reply(43), true, false},
        {"automatic, same release forced", reply(42, true, true), true, false},
    };
    for (const Case &c : cases) {
        await(store->remove(AppUpdateNotifier::lastAutomaticCheckKey));
        replies = {c.reply};
        check(c.automatic);
        EXPECT_EQ(state().status, AppUpdateStatus::available) << c.what;
        EXPECT_EQ(state().suppressOptional, c.suppressed) << c.what;
    }
}

TEST_F(AppUpdateNotifierTest, ForcedUpdatesAndRepliesWithoutAReleaseCannotBePutOff)
{
    for (const AppUpdateInfo &info : {reply(50, true, true), reply(std::nullopt)}) {
        replies = {info};
        check(false);
        await(notifier().dismissOptional());
        EXPECT_FALSE(state().suppressOptional);
        EXPECT_EQ(store->getInt(AppUpdateNotifier::dismissedReleaseKey), std::nullopt);
    }
}

TEST_F(AppUpdateNotifierTest, ChecksStartedTogetherShareOneRequestAndShowCheckingMeanwhile)
{
    gate.emplace();
    replies = {reply(9)};
    std::optional<AppUpdateInfo> first;
    std::optional<AppUpdateInfo> second;
    std::optional<AppUpdateInfo> automatic;
    startDetached([](AppUpdateNotifier &n, std::optional<AppUpdateInfo> &out) -> QCoro::Task<> {
        out = co_await n.check(false);
    }(notifier(), first));
    startDetached([](AppUpdateNotifier &n, std::optional<AppUpdateInfo> &out) -> QCoro::Task<> {
        out = co_await n.check(false);
    }(notifier(), second));
    startDetached([](AppUpdateNotifier &n, std::optional<AppUpdateInfo> &out) -> QCoro::Task<> {
        out = co_await n.check(true);
    }(notifier(), automatic));
    EXPECT_EQ(state().status, AppUpdateStatus::checking);

    gate->complete();
    ASSERT_TRUE(waitUntil([&] { return first && second && automatic; }));
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(first->releaseId, 9);
    EXPECT_EQ(second->releaseId, 9);
    EXPECT_EQ(automatic->releaseId, 9);
    EXPECT_EQ(state().status, AppUpdateStatus::available);
    EXPECT_EQ(store->getInt(AppUpdateNotifier::lastAutomaticCheckKey), std::nullopt)
        << "the joining automatic call took the manual check's outcome";
}

} // namespace
