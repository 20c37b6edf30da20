/*
 * Runs two startup steps against failing input: opening the preferences, which gets one more try
 * after a failure, and starting the post-run services, where a failure costs a log line and
 * nothing else. The fixture swaps the log sink for one that collects lines, so a test can compare
 * what was attempted with what was printed. The store that finally opens is a real one, kept in a
 * temporary directory.
 */
#include "app/post_run_services.h"
#include "app/preferences_opening.h"

#include "platform/log/log.h"
#include "platform/secrets/file_secret_store.h"
#include "support/await_task.h"
#include "support/prompt_preference_writes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using testing_support::await;

namespace {

class StartupStepsTest : public ::testing::Test {
protected:
    StartupStepsTest()
    {
        // setLogSink hands back the sink it replaces, which is kept for the destructor to
        // reinstall.
        previousSink = setLogSink([this](const QString &line) { lines << line; });
    }
    // The collecting sink holds a pointer to this fixture, so it is replaced here, before the
    // members it writes to are destroyed.
    ~StartupStepsTest() override { setLogSink(previousSink); }

    // Fails the first `failures` openings, then opens the real store.
    PreferencesOpener openerFailing(int failures)
    {
        // The coroutine reads its captures from the closure, so the opener has to outlive the task
        // it returned.
        return [this, failures]() -> QCoro::Task<std::shared_ptr<PreferencesStore>> {
            // Counting starts at 1: with failures = 1 the first call throws "disk on fire 1" and
            // the second, 2 <= 1 being false, opens the store.
            if (++attempts <= failures)
                throw std::runtime_error("disk on fire " + std::to_string(attempts));
            co_return co_await PreferencesStore::open(dir.filePath("prefs.json"),
                                                      std::make_shared<FileSecretStore>(dir.filePath("secret")),
                                                      testing_support::promptPreferenceWrites());
        };
    }

    QTemporaryDir dir;
    QStringList lines;
    LogSink previousSink;
    int attempts = 0;
};

TEST_F(StartupStepsTest, PreferencesOpenOnceMoreAfterOneFailure)
{
    const std::shared_ptr<PreferencesStore> store = await(openPreferencesWithRetry(openerFailing(1)));
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(attempts, 2);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("disk on fire 1")) << lines[0].toStdString();
}

TEST_F(StartupStepsTest, SecondPreferencesFailureIsPrintedAndEscapes)
{
    // Five failures are more than the retry uses up, so the count of 2 below shows that it stopped
    // by itself.
    EXPECT_THROW(await(openPreferencesWithRetry(openerFailing(5))), std::runtime_error);
    EXPECT_EQ(attempts, 2);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("disk on fire 1"));
    EXPECT_TRUE(lines[1].contains("disk on fire 2"));
    EXPECT_NE(lines[0], lines[1]);
}

TEST_F(StartupStepsTest, PostRunServiceFailureIsOnlyPrinted)
{
    QStringList started;
    auto service = [&started](QString label, bool fails) {
        // label and fails are copied because they are gone once service() returns; started
        // outlives the tasks and is shared by reference.
        return PostRunService{label + QStringLiteral(" failed"), [&started, label, fails]() -> QCoro::Task<> {
                                  started << label;
                                  if (fails)
                                      throw std::runtime_error("no device");
                                  // Makes the lambda a coroutine, so the throw above ends up in
                                  // the task and not in the call that creates it.
                                  co_return;
                              }};
    };
    await(
        startPostRunServices({service("LocalNotificationService init", false), service("AliyunPushService init", true),
                              service("AppLifecycleKeepAliveService start", false)}));

    EXPECT_EQ(started, QStringList({"LocalNotificationService init", "AliyunPushService init",
                                    "AppLifecycleKeepAliveService start"}));
    EXPECT_EQ(lines, QStringList({"AliyunPushService init failed: no device"}));
}

} // namespace
