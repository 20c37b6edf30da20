/*
 * Keeps one set of jobs and settings behind a shared pointer and answers the deployment routes
 * from it, so a job that is created, approved or cancelled, or a setting that is saved, shows in
 * the next read. The capabilities and the two packages are fixed answers beside it. The wildcard
 * routes are registered before the exact ones, which lets a request such as GET settings/health
 * reach its own answer instead of being looked up as a job. Nothing runs by itself: a job moves on
 * when a POST approves or cancels it.
 */
#include "support/fake_backend/demo_deployments.h"

#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/fake_records.h"

#include <QJsonArray>

#include <memory>

namespace {

struct Deployments {
    QList<QJsonObject> jobs; // newest first
    QJsonObject settings{
        {"enabled", true},
        {"operator_ids", QJsonArray{1}},
        {"max_bytes", 524288000},
        {"max_expanded_bytes", 1073741824},
        {"max_files", 10000},
        {"worker_status", "idle"},
        {"worker_heartbeat_at", "2026-12-15T08:00:00Z"},
        {"worker_online", true},
        {"readiness", QJsonObject{{"artifact_storage", true}, {"database", true}, {"worker_configuration", true}}}};
    // job-1 to job-3 are seeded, so the first job created in a run is job-4.
    int next = 4;

    // The pointer leads into the list itself, so a change made through it is kept. Use it within
    // one request: prepending a job may move the entries and leave it dangling. Null when no job
    // has the id.
    QJsonObject *find(const QString &id)
    {
        for (QJsonObject &job : jobs) {
            if (job.value("id").toString() == id)
                return &job;
        }
        return nullptr;
    }
};

// The order counts: the active release is read from here by position, as the second entry.
const QJsonArray packages{
    QJsonObject{{"id", "art-2"},
                {"release_id", "r8"},
                {"version", "2.4.0"},
                {"build_number", "42"},
                {"components", QJsonArray{"backend", "web"}},
                {"created_at", "2026-12-14T09:00:00Z"}},
    QJsonObject{{"id", "art-1"},
                {"release_id", "r7"},
                {"version", "2.3.0"},
                {"build_number", "41"},
                {"components", QJsonArray{"web"}},
                {"created_at", "2026-12-01T09:00:00Z"}},
};

// The version follows from the package id: art-2 gives 2.4.0 and any other id, known or not, gives
// 2.3.0. The log holds one entry dated as the job, and later status changes add none.
QJsonObject job(const QString &id, const QString &artifact, const QString &operation, const QString &status,
                const QString &phase, const QString &at)
{
    return QJsonObject{
        {"id", id},
        {"artifact_id", artifact},
        {"operation", operation},
        {"status", status},
        {"phase", phase},
        {"created_at", at},
        {"version", artifact == QLatin1String("art-2") ? "2.4.0" : "2.3.0"},
        {"events", QJsonArray{QJsonObject{{"phase", "created"}, {"message", "任务已创建"}, {"at", at}}}}};
}

} // namespace

void installDemoDeployments(FakeBackend &backend)
{
    auto state = std::make_shared<Deployments>();
    state->jobs = {job("job-3", "art-2", "deploy", "awaiting_approval", "migration_check", "2026-12-15T07:30:00Z"),
                   job("job-2", "art-1", "deploy", "succeeded", "done", "2026-12-02T10:00:00Z"),
                   job("job-1", "art-1", "preflight", "succeeded", "done", "2026-12-01T10:00:00Z")};
    const QString base = QStringLiteral("/admin/deployments");
    // Broad routes first: the newest matching route answers.
    backend.route("GET", base + "/*", [state](const RecordedRequest &request) {
        QJsonObject *found = state->find(request.path.section(QLatin1Char('/'), -1));
        return found ? FakeReply::json(*found)
                     : FakeReply::json(FakeRecords::errorBody("NOT_FOUND", QStringLiteral("任务不存在")), 404);
    });
    backend.route("POST", base + "/*", [state](const RecordedRequest &request) {
        // The id is the part before the action: in /admin/deployments/job-3/approve the last part
        // is approve and the one before it job-3.
        QJsonObject *found = state->find(request.path.section(QLatin1Char('/'), -2, -2));
        if (!found)
            return FakeReply::json(FakeRecords::errorBody("NOT_FOUND", QStringLiteral("任务不存在")), 404);
        // A path with any other ending cancels. Approving goes straight to succeeded, with no
        // running step between.
        const bool approving = request.path.endsWith(QLatin1String("/approve"));
        found->insert("status", approving ? "succeeded" : "cancelled");
        found->insert("phase", approving ? "done" : "cancelled");
        return FakeReply::json(*found);
    });
    backend.route("GET", base + "/capabilities",
                  FakeReply::json(QJsonObject{{"enabled", true}, {"can_deploy", true}, {"can_configure", true}}));
    backend.route("GET", base + "/settings/health",
                  [state](const RecordedRequest &) { return FakeReply::json(state->settings); });
    backend.route("POST", base + "/settings/reload",
                  [state](const RecordedRequest &) { return FakeReply::json(state->settings); });
    backend.route("PATCH", base + "/settings", [state](const RecordedRequest &request) {
        const QJsonObject sent = request.json();
        // The body has to carry these five keys: a missing one reads as undefined, and inserting
        // undefined into a QJsonObject removes the key. What the worker reports about itself is
        // not taken from the client.
        for (const char *key : {"enabled", "operator_ids", "max_bytes", "max_expanded_bytes", "max_files"})
            state->settings.insert(QLatin1String(key), sent.value(QLatin1String(key)));
        return FakeReply::json(state->settings);
    });
    backend.route("GET", base + "/artifacts",
                  FakeReply::json(QJsonObject{{"items", packages}, {"total", packages.size()}}));
    backend.route("GET", base, [state](const RecordedRequest &) {
        QJsonArray items;
        for (const QJsonObject &job : std::as_const(state->jobs))
            items.append(job);
        return FakeReply::json(QJsonObject{{"items", items}, {"total", items.size()}});
    });
    backend.route("GET", base + "/active", [state](const RecordedRequest &) {
        // The release stays 2.3.0, whatever is approved later.
        QJsonObject active{{"release", packages.at(1)}};
        // With the newest job first, the first open one found is the latest. At the start that is
        // job-3; once no job is open, the answer has no "job" key.
        for (const QJsonObject &job : std::as_const(state->jobs)) {
            const QString status = job.value("status").toString();
            if (status == "awaiting_approval" || status == "queued" || status == "running" || status == "verifying") {
                active.insert("job", job);
                break;
            }
        }
        return FakeReply::json(active);
    });
    backend.route("POST", base, [state](const RecordedRequest &request) {
        const QJsonObject sent = request.json();
        const QJsonObject created =
            job(QStringLiteral("job-%1").arg(state->next++), sent.value("artifact_id").toString(),
                sent.value("operation").toString(), QStringLiteral("queued"), QStringLiteral("queued"),
                QStringLiteral("2026-12-15T09:00:00Z"));
        // Goes to the front, which keeps the newest-first order that the list and the active job
        // rely on.
        state->jobs.prepend(created);
        return FakeReply::json(created);
    });
}
