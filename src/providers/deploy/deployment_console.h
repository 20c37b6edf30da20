#pragma once

#include "models/deployment.h"
#include "platform/async/clock.h"
#include "providers/deploy/deployment_providers.h"
#include "services/api/deployment_service.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

// What the console asks before it changes anything on the server.
struct DeploymentConfirmRequest {
    QString title;
    QString message;
    bool approval = false; // ask for the schema and the confirmation word
    bool backend = false;  // with approval: also ask about database migrations
};

// What the user confirmed: the reason (trimmed) and the ticks.
struct DeploymentConfirmation {
    QString reason;
    bool migrationConfirmed = false;
    bool schemaCompatible = false;
};

// The state of the release console for one sign-in: rights, run
// configuration and worker health, packages, jobs, the active job and the
// selected one, refreshed now and then polled (every 3 seconds while a job
// is in progress, else every 10). Refreshes and actions run one after the
// other (busy); a failure is shown and stops polling until a refresh
// succeeds, and 401 or 403 hides everything but the failure. Every change on
// the server first asks `confirm`; a job creation that failed or got no
// answer is repeated with the same idempotency key for the same package,
// operation and reason. Answers that arrive after the sign-in changed are
// dropped. Emits changed() after every change worth drawing. UI thread only.
class DeploymentConsole : public QObject {
    Q_OBJECT
public:
    using Confirm = std::function<QCoro::Task<std::optional<DeploymentConfirmation>>(DeploymentConfirmRequest)>;
    using SessionNow = std::function<DeploymentSession()>;

    static constexpr std::chrono::milliseconds activePoll{3000};
    static constexpr std::chrono::milliseconds idlePoll{10000};
    static const qint64 defaultMaxBytes = 524288000;
    static const qint64 defaultMaxExpandedBytes = 1073741824;
    static const qint64 defaultMaxFiles = 10000;

    DeploymentConsole(std::shared_ptr<DeploymentService> service, DeploymentSession account, SessionNow sessionNow,
                      Confirm confirm, Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~DeploymentConsole() override;

    // The text shown for a failure, by its status.
    static QString failureText(const std::optional<int> &status);

    bool busy() const { return _busy; }
    bool loading() const { return _loading; }
    bool visible() const { return _visible; }
    bool canDeploy() const { return _canDeploy; }
    const std::optional<DeploymentFailure> &failure() const { return _failure; }
    const std::optional<DeploymentSettings> &settings() const { return _settings; }
    const DeploymentPage<DeploymentArtifact> &artifacts() const { return _artifacts; }
    const DeploymentPage<DeploymentJob> &jobs() const { return _jobs; }
    const DeploymentActive &active() const { return _active; }
    const std::optional<DeploymentJob> &selectedJob() const { return _selectedJob; }
    const std::optional<QString> &selectedArtifactId() const { return _selectedArtifactId; }
    const std::optional<QString> &formMessage() const { return _formMessage; }
    const std::optional<QString> &idempotencyKey() const { return _idempotencyKey; }
    // Whether a poll is planned, and after how long from when it was planned.
    std::optional<std::chrono::milliseconds> plannedPoll() const;
    // Rights, not busy, no failure: what every package and job control needs.
    bool readyToAct() const;
    // Whether an operation may start now: ready, a package chosen and no active job in progress.
    bool canStartJob() const;

    // The run configuration form.
    struct Form {
        bool enabled = false;
        QString operatorIds;
        QString maxBytes;
        QString maxExpandedBytes;
        QString maxFiles;
    };
    const Form &form() const { return _form; }
    void setForm(Form form) { _form = std::move(form); }

    void selectArtifact(const QString &id);
    QCoro::Task<> refresh();
    QCoro::Task<> showJob(QString id);
    QCoro::Task<> create(QString operation);
    QCoro::Task<> approve(DeploymentJob job);
    QCoro::Task<> cancelJob(DeploymentJob job);
    QCoro::Task<> saveSettings();
    QCoro::Task<> reloadSettings();
    void restoreDefaults();
    // The package pickers yield nothing in this build; a failing one leaves a message.
    void pickFailed();

Q_SIGNALS:
    void changed();

private:
    bool current() const;
    QCoro::Task<> loadData();
    QCoro::Task<> run(std::function<QCoro::Task<>()> action, bool requireDeploy = true);
    QCoro::Task<std::optional<DeploymentConfirmation>> confirm(DeploymentConfirmRequest request);
    void schedule();
    void fail(std::exception_ptr error);
    void applySettings(const DeploymentSettings &settings);
    void clearLists();

    std::shared_ptr<DeploymentService> _service;
    DeploymentSession _account;
    SessionNow _sessionNow;
    Confirm _confirm;
    Clock &_clock;
    TimerHandle _timer;
    std::optional<std::chrono::milliseconds> _plannedPoll;
    bool _busy = false;
    bool _loading = true;
    bool _visible = false;
    bool _canDeploy = false;
    bool _disposed = false;
    std::optional<DeploymentFailure> _failure;
    std::optional<DeploymentSettings> _settings;
    Form _form;
    DeploymentPage<DeploymentArtifact> _artifacts;
    DeploymentPage<DeploymentJob> _jobs;
    DeploymentActive _active;
    std::optional<DeploymentJob> _selectedJob;
    std::optional<QString> _selectedArtifactId;
    std::optional<QString> _formMessage;
    std::optional<QString> _idempotencySignature;
    std::optional<QString> _idempotencyKey;
};
