/*
 * Drives a DeploymentConsole against a fake HTTP backend and a manually moved clock, then reads
 * back its state and the requests it sent. The fixture's constructor registers a full set of
 * answers; a test replaces single routes, calls the console or moves the clock, and waits with
 * waitUntil() because replies arrive later. The session is shared by the service's token callback,
 * the console's session callback and the test, so changing it during a request plays a new
 * sign-in. Confirmation questions are recorded in asked and answered from answer.
 */
#include "providers/deploy/deployment_console.h"

#include "support/await_task.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/wait_until.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

using testing_support::await;
using testing_support::waitUntil;

namespace {

// The id, status and components vary between tests; the rest is fixed. The artifact_id has to stay
// equal to the "a1" of the artifact list in the fixture, because approving a job without
// components falls back to what that package lists.
QJsonObject job(const QString &id, const QString &status, const QJsonArray &components = {})
{
    return QJsonObject{{"id", id},         {"artifact_id", "a1"}, {"operation", "deploy"},
                       {"status", status}, {"phase", "build"},    {"components", components}};
}

QJsonObject page(const QJsonArray &items)
{
    return QJsonObject{{"items", items}, {"total", items.size()}};
}

class DeploymentConsoleTest : public ::testing::Test {
protected:
    DeploymentConsoleTest()
    {
        backend.start();
        backend.route("GET", "/admin/deployments/*", FakeReply::json(job("j1", "succeeded"))); // broad first
        // Built again although the member has an initializer: that one ran before backend.start(),
        // so it took its base URL from a backend that was not yet started.
        service = std::make_shared<DeploymentService>([this] { return session.token; }, backend.baseUrl(), &clock);
        rights(true, true);
        backend.route("GET", "/admin/deployments/settings/health",
                      FakeReply::json(QJsonObject{{"enabled", true},
                                                  {"operator_ids", QJsonArray{1}},
                                                  {"max_bytes", 10},
                                                  {"max_expanded_bytes", 20},
                                                  {"max_files", 30}}));
        backend.route("GET", "/admin/deployments/artifacts",
                      FakeReply::json(page({QJsonObject{{"id", "a1"},
                                                        {"version", "2.3.0"},
                                                        {"build_number", "41"},
                                                        {"release_id", "r7"},
                                                        {"components", QJsonArray{"web"}}}})));
        jobs({job("j1", "succeeded")});
        backend.route("GET", "/admin/deployments/active", FakeReply::json(QJsonObject{}));
    }

    // Registering a path again replaces its earlier answer, so a test can change the rights, the
    // jobs or a single reply between two refreshes of a console that is already open.
    void rights(bool deploy, bool configure)
    {
        backend.route("GET", "/admin/deployments/capabilities",
                      FakeReply::json(QJsonObject{{"can_deploy", deploy}, {"can_configure", configure}}));
    }
    void jobs(const QJsonArray &items) { backend.route("GET", "/admin/deployments", FakeReply::json(page(items))); }

    // Returns a console whose first refresh has ended. A test that holds back one of the GET
    // replies cannot use it, since await() would wait for an answer that the test has not released
    // yet; it has to build the console itself.
    std::unique_ptr<DeploymentConsole> open()
    {
        auto console = std::make_unique<DeploymentConsole>(
            service, session, [this] { return session; },
            [this](DeploymentConfirmRequest request) -> QCoro::Task<std::optional<DeploymentConfirmation>> {
                asked.append(request);
                co_return std::optional<DeploymentConfirmation>(answer); // a copy: the fixture keeps its answer
            },
            clock);
        await(console->refresh());
        return console;
    }

    qsizetype asks(const QString &path) const { return backend.requestsTo("GET", path).size(); }

    // Declaration order matters here: the initializer of service uses backend, clock and session,
    // so these three must be constructed before it.
    FakeBackend backend;
    ManualClock clock;
    DeploymentSession session{QStringLiteral("tok"), QStringLiteral("42")};
    std::shared_ptr<DeploymentService> service =
        std::make_shared<DeploymentService>([this] { return session.token; }, backend.baseUrl(), &clock);
    QList<DeploymentConfirmRequest> asked;
    std::optional<DeploymentConfirmation> answer = DeploymentConfirmation{QStringLiteral("上线新版本")};
};

TEST_F(DeploymentConsoleTest, PollsEveryThreeSecondsWhileAJobRunsAndEveryTenOtherwise)
{
    // One running job is enough for the short interval: j1 has succeeded, but j2 is still
    // verifying, so activePoll is planned.
    jobs({job("j1", "succeeded"), job("j2", "verifying")});
    auto console = open();
    EXPECT_FALSE(console->loading());
    EXPECT_TRUE(console->visible());
    EXPECT_EQ(console->selectedArtifactId(), std::optional<QString>("a1"));
    EXPECT_EQ(console->plannedPoll(), DeploymentConsole::activePoll);

    jobs({job("j1", "succeeded")});
    // 2999 ms is one short of the three seconds, so the count must still be the 1 from open(); the
    // next millisecond makes 3000 and the poll is due. The wait also includes !busy(), because
    // plannedPoll() depends on the job list which that refresh brings back. The idle interval is
    // checked the same way with 9999 + 1 ms.
    clock.advance(std::chrono::milliseconds(2999));
    EXPECT_EQ(asks("/admin/deployments/capabilities"), 1);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return asks("/admin/deployments/capabilities") == 2 && !console->busy(); }));
    EXPECT_EQ(console->plannedPoll(), DeploymentConsole::idlePoll);
    clock.advance(std::chrono::milliseconds(9999));
    EXPECT_EQ(asks("/admin/deployments/capabilities"), 2);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return asks("/admin/deployments/capabilities") == 3; }));
}

TEST_F(DeploymentConsoleTest, RightsDecideWhatIsAskedAndAFailureStopsPolling)
{
    // Someone who may configure but not deploy still sees the console, yet neither packages nor
    // jobs are requested for them. The settings are read, and operator_ids [1] becomes the text
    // "1" in the form.
    rights(false, true);
    auto configureOnly = open();
    EXPECT_TRUE(configureOnly->visible());
    EXPECT_FALSE(configureOnly->canDeploy());
    EXPECT_EQ(asks("/admin/deployments/artifacts"), 0);
    EXPECT_EQ(asks("/admin/deployments"), 0);
    EXPECT_EQ(configureOnly->form().operatorIds, "1");

    // With neither right the console ends in a failure that carries a status code, even though the
    // capabilities request itself was answered, and no further poll is planned.
    rights(false, false);
    auto none = open();
    EXPECT_FALSE(none->visible());
    ASSERT_TRUE(none->failure());
    EXPECT_EQ(DeploymentConsole::failureText(none->failure()->statusCode()),
              "无部署权限。仅允许服务器授权名单中的账号访问。");
    EXPECT_FALSE(none->plannedPoll());

    // A 401 during a poll hides the lists and keeps the form.
    rights(true, true);
    auto console = open();
    // The "7" differs from the "1" that the server reports, so after the failed poll the form
    // shows whether the typed value survived or was overwritten.
    console->setForm({true, "7", "1", "2", "3"});
    backend.route("GET", "/admin/deployments/capabilities", FakeReply::json(QJsonObject{}, 401));
    clock.advance(DeploymentConsole::idlePoll);
    ASSERT_TRUE(waitUntil([&] { return console->failure().has_value() && !console->busy(); }));
    EXPECT_FALSE(console->visible());
    EXPECT_TRUE(console->artifacts().items.isEmpty());
    EXPECT_EQ(console->form().operatorIds, "7");
    EXPECT_EQ(DeploymentConsole::failureText(console->failure()->statusCode()), "登录已失效，请重新登录。");
}

TEST_F(DeploymentConsoleTest, ARepeatedCreationKeepsItsKeyUntilItSucceeds)
{
    auto console = open();
    backend.route("POST", "/admin/deployments", FakeReply::json(QJsonObject{}).held());
    auto creating = testing_support::start(console->create("deploy"));
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    clock.advance(std::chrono::seconds(31)); // no answer: it may still have reached the server
    ASSERT_TRUE(testing_support::waitDone(creating));
    // The reply is let go after the creation has ended, so it comes too late to change the
    // outcome. The failure has no status code because no answer was received, unlike the 409
    // further down.
    backend.releaseHeld();
    ASSERT_TRUE(console->failure());
    EXPECT_FALSE(console->failure()->statusCode());
    EXPECT_FALSE(console->plannedPoll()) << "a failure stops polling";
    const QString key = console->idempotencyKey().value_or(QString());
    // 48 lower-case hex digits, which is 24 bytes at two digits each.
    EXPECT_EQ(key.size(), 48);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{48}$").match(key).hasMatch());
    EXPECT_EQ(asked.first().message, "2.3.0 (41) · r7\n切换服务器发布版本，可能中断服务；涉及迁移时必须再次批准。");

    await(console->create("deploy")); // refused while the failure is shown
    EXPECT_EQ(backend.requestsTo("POST", "/admin/deployments").size(), 1);

    // The refresh clears the shown failure and so makes create() usable again, but it must not
    // drop the key. The first request may have reached the server, and repeating its key is what
    // lets a server recognise the second one as the same creation.
    await(console->refresh());
    backend.route("POST", "/admin/deployments", FakeReply::json(QJsonObject{}, 409));
    await(console->create("deploy"));
    EXPECT_EQ(DeploymentConsole::failureText(console->failure()->statusCode()),
              "任务状态冲突，请刷新后检查服务器任务。");
    const auto posts = backend.requestsTo("POST", "/admin/deployments");
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts.at(1).json().value("idempotency_key").toString(), key) << "the same key again";

    await(console->refresh());
    // The third request follows a 409 and carries another reason. It must go out under a new key,
    // and after its success no key is kept.
    answer = DeploymentConfirmation{QStringLiteral("另一个原因")};
    backend.route("POST", "/admin/deployments", FakeReply::json(job("j3", "queued")));
    await(console->create("deploy"));
    EXPECT_FALSE(console->failure());
    EXPECT_FALSE(console->idempotencyKey()) << "a success forgets the key";
    const QJsonObject sent = backend.requestsTo("POST", "/admin/deployments").last().json();
    EXPECT_NE(sent.value("idempotency_key").toString(), key);
    EXPECT_EQ(sent.value("reason"), "另一个原因");
    EXPECT_EQ(sent.value("artifact_id"), "a1");
}

TEST_F(DeploymentConsoleTest, ApprovalAsksAboutMigrationsOnlyForTheBackend)
{
    auto console = open();
    backend.route("POST", "/admin/deployments/*", FakeReply::json(job("j1", "queued")));
    // A job's own components decide whether the question is about the backend: "Web" gives false
    // and "API" gives true. The empty list has no answer of its own, so there the package is
    // consulted.
    const struct {
        QJsonArray components;
        bool backend;
    } cases[] = {{{"Web"}, false}, {{"API"}, true}, {{}, false}};
    for (const auto &c : cases) {
        asked.clear();
        await(console->approve(DeploymentJob::fromJson(job("j1", "awaiting_approval", c.components))));
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked.first().approval);
        EXPECT_EQ(asked.first().backend, c.backend);
    }
    // Without components the package decides: "a1" lists only "web".
    EXPECT_EQ(backend.requestsTo("POST", "/admin/deployments/j1/approve").first().json().value("migration_confirmed"),
              false);
}

TEST_F(DeploymentConsoleTest, TheRunConfigurationIsCheckedBeforeAnythingIsSent)
{
    auto console = open();
    // The valid row shows that spaces after a comma are accepted: "3, 5,7" is sent as [3, 5, 7].
    // The others fail on a duplicate, an empty entry, zero, a negative number, a stray letter, an
    // empty list and a file limit of 0.
    const struct {
        const char *operators;
        const char *files;
        bool valid;
    } cases[] = {{"3, 5,7", "1", true}, {"3,3", "1", false}, {"3,,5", "1", false}, {"0", "1", false},
                 {"-2", "1", false},    {"12a", "1", false}, {"", "1", false},     {"3", "0", false}};
    backend.route("PATCH", "/admin/deployments/settings",
                  FakeReply::json(QJsonObject{{"operator_ids", QJsonArray{3, 5, 7}}, {"max_files", 1}}));
    for (const auto &c : cases) {
        // Clears the message which a rejected row before this one left behind; otherwise the check
        // of formMessage() for the next row could see the old one.
        console->restoreDefaults();
        console->setForm({true, c.operators, "1", "1", c.files});
        const qsizetype before = backend.requestsTo("PATCH", "/admin/deployments/settings").size();
        await(console->saveSettings());
        EXPECT_EQ(backend.requestsTo("PATCH", "/admin/deployments/settings").size() - before, c.valid ? 1 : 0)
            << c.operators << " / " << c.files;
        EXPECT_EQ(console->formMessage().has_value(), !c.valid) << c.operators;
    }
    EXPECT_EQ(backend.requestsTo("PATCH", "/admin/deployments/settings").first().json().value("operator_ids"),
              QJsonArray({3, 5, 7}));

    // The defaults come from the client, not from the server's settings: the operator is the "42"
    // of the session and enabled is off although the server reported it on. The sizes are 500 ×
    // 1024 × 1024 = 524288000 and 1024 × 1024 × 1024 = 1073741824.
    console->restoreDefaults();
    EXPECT_EQ(console->form().operatorIds, "42");
    EXPECT_FALSE(console->form().enabled);
    EXPECT_EQ(console->form().maxBytes, "524288000");
    EXPECT_EQ(console->form().maxExpandedBytes, "1073741824");
    EXPECT_EQ(console->form().maxFiles, "10000");
    EXPECT_FALSE(console->formMessage());
}

TEST_F(DeploymentConsoleTest, AnswersForAnEarlierSignInAreDropped)
{
    backend.route("GET", "/admin/deployments/artifacts", FakeReply::json(page({})).held());
    auto console = std::make_unique<DeploymentConsole>(
        service, session, [this] { return session; },
        [](DeploymentConfirmRequest) -> QCoro::Task<std::optional<DeploymentConfirmation>> { co_return std::nullopt; },
        clock);
    auto refreshing = testing_support::start(console->refresh());
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    // The token changes while the artifact list is still held back, so the session callback now
    // returns something else than the session the refresh began with. The console must then drop
    // the whole result: it stays in its loading state and plans no poll.
    session.token = QStringLiteral("other");
    backend.releaseHeld();
    ASSERT_TRUE(testing_support::waitDone(refreshing));
    EXPECT_TRUE(console->loading()) << "nothing of the old sign-in is stored";
    EXPECT_FALSE(console->plannedPoll());
}

} // namespace
