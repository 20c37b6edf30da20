/*
 * Drives a deployment page for one signed-in account: it reads rights, settings, packages and jobs
 * from the service, polls them and sends the user's changes back. An operation that changes the
 * server asks through confirm, then goes to run, which holds the busy flag, performs the request,
 * reloads through loadData and plans the next poll. A refresh takes the same flag, so the two do
 * not overlap. A failure blocks operations and polling until a later refresh succeeds. The console
 * can be destroyed or the account can change during a wait, so resumed code checks self and
 * current() before touching members.
 */
#include "providers/deploy/deployment_console.h"

#include "platform/async/task_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

namespace {

const QHash<QString, QString> operationDescriptions{
    {QStringLiteral("preflight"), QStringLiteral("仅执行服务器预检。")},
    {QStringLiteral("deploy"), QStringLiteral("切换服务器发布版本，可能中断服务；涉及迁移时必须再次批准。")},
    {QStringLiteral("register"), QStringLiteral("将此发布包登记到服务器发布记录。")},
};

// 24 bytes from the system's secure source as 48 lower-case hexadecimal digits.
QString newIdempotencyKey()
{
    QByteArray bytes(24, '\0');
    // 24 bytes are exactly six quint32 values, so the cast range ends on a word boundary; a length
    // that four does not divide would break it.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(bytes.data()),
                                         reinterpret_cast<quint32 *>(bytes.data() + bytes.size()));
    return QString::fromLatin1(bytes.toHex());
}

// An optional sign and digits, after trimming; else nothing.
std::optional<qint64> integerOf(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!pattern.match(trimmed).hasMatch())
        return std::nullopt;
    // The pattern limits the form but not the size: 9223372036854775808 matches, overflows qint64
    // and ends as nothing, while " 42 " gives 42.
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

DeploymentConsole::DeploymentConsole(std::shared_ptr<DeploymentService> service, DeploymentSession account,
                                     SessionNow sessionNow, Confirm confirm, Clock &clock, QObject *parent)
    : QObject(parent), _service(std::move(service)), _account(std::move(account)), _sessionNow(std::move(sessionNow)),
      _confirm(std::move(confirm)), _clock(clock)
{
}

DeploymentConsole::~DeploymentConsole()
{
    _disposed = true;
    _timer.cancel();
}

// A failure without a status counts as 0 and, like 500, gets the last text. That text asks the
// user to refresh and look for the job before submitting again, since the request may have reached
// the server.
QString DeploymentConsole::failureText(const std::optional<int> &status)
{
    const int code = status.value_or(0);
    if (code == 400 || code == 422)
        return QStringLiteral("服务器拒绝此操作，请检查发布包和确认信息。");
    if (code == 401)
        return QStringLiteral("登录已失效，请重新登录。");
    if (code == 403)
        return QStringLiteral("无部署权限。仅允许服务器授权名单中的账号访问。");
    if (code == 409)
        return QStringLiteral("任务状态冲突，请刷新后检查服务器任务。");
    if (code == 413)
        return QStringLiteral("发布包超过服务器上传限制。");
    return QStringLiteral("连接失败或服务器暂不可用。请刷新核对任务，勿重复提交。");
}

// The session is asked afresh at each call and compared with the account given at construction, so
// an answer requested for one account is dropped after a switch to another. A missing service or
// session callback also yields false, which turns refresh and run into no-ops.
bool DeploymentConsole::current() const
{
    return !_disposed && _service && _sessionNow && _sessionNow() == _account;
}

// _plannedPoll keeps the last delay after a cancel, so the timer decides whether it still applies.
std::optional<std::chrono::milliseconds> DeploymentConsole::plannedPoll() const
{
    return _timer.isActive() ? _plannedPoll : std::nullopt;
}

bool DeploymentConsole::readyToAct() const
{
    return _visible && _canDeploy && !_busy && !_failure;
}

// An active job still in progress blocks a new one; a finished job left in _active does not.
bool DeploymentConsole::canStartJob() const
{
    return readyToAct() && _selectedArtifactId && !(_active.job && _active.job->isInProgress());
}

void DeploymentConsole::selectArtifact(const QString &id)
{
    _selectedArtifactId = id;
    Q_EMIT changed();
}

// Asks for the rights first, then loads the data they permit. It does not look at _failure, which
// makes it the way out of a failed state. A call while busy returns without being queued.
QCoro::Task<> DeploymentConsole::refresh()
{
    if (_busy || !current())
        co_return;
    _timer.cancel();
    _busy = true;
    Q_EMIT changed();
    QPointer<DeploymentConsole> self(this);
    std::exception_ptr error;
    try {
        QCoro::Task<DeploymentCapabilities> asking = _service->capabilities();
        const DeploymentCapabilities rights = co_await std::move(asking);
        if (self && current()) {
            // Either right is enough to see the console. With canConfigure alone the settings load
            // and the job lists stay empty; with neither, the thrown 403 takes the same path as a
            // refusal by the server and hides the console.
            if (!rights.canDeploy && !rights.canConfigure)
                throw DeploymentFailure(403);
            _visible = true;
            _canDeploy = rights.canDeploy;
            QCoro::Task<> loading = loadData();
            co_await std::move(loading);
            // Reset after the load, so the old failure stays in force while the retry runs.
            if (self && current())
                _failure.reset();
        }
    } catch (...) {
        // Kept until the check below has run, because fail writes members and the console may be
        // gone by now.
        error = std::current_exception();
    }
    // The order matters: current() reads members and must not be called on a destroyed console, so
    // self is tested first.
    if (!self || !current())
        co_return;
    if (error)
        fail(error);
    _busy = false;
    _loading = false;
    Q_EMIT changed();
    schedule();
}

// Fetches into locals and assigns the lists together at the end, so a request that throws midway
// leaves the previous lists whole. Callers hold _busy and deal with the exception.
QCoro::Task<> DeploymentConsole::loadData()
{
    QPointer<DeploymentConsole> self(this);
    QCoro::Task<DeploymentSettings> asking = _service->health();
    const DeploymentSettings health = co_await std::move(asking);
    if (!self || !current())
        co_return;
    // The first load fills the form. Later loads renew _settings alone, or a poll would overwrite
    // what the user is typing.
    if (!_settings)
        applySettings(health);
    else
        _settings = health;
    if (!_canDeploy) {
        clearLists();
        co_return;
    }
    QCoro::Task<DeploymentPage<DeploymentArtifact>> packages = _service->artifacts();
    const DeploymentPage<DeploymentArtifact> artifacts = co_await std::move(packages);
    if (!self || !current())
        co_return;
    QCoro::Task<DeploymentPage<DeploymentJob>> jobList = _service->jobs();
    const DeploymentPage<DeploymentJob> jobs = co_await std::move(jobList);
    if (!self || !current())
        co_return;
    QCoro::Task<DeploymentActive> activeNow = _service->active();
    const DeploymentActive active = co_await std::move(activeNow);
    if (!self || !current())
        co_return;
    // A job the user opened keeps its place; the active job fills in when nothing is selected.
    // Fetching by id does not depend on the job being on the loaded page.
    std::optional<QString> jobId = _selectedJob ? std::optional<QString>(_selectedJob->id) : std::nullopt;
    if (!jobId && active.job)
        jobId = active.job->id;
    std::optional<DeploymentJob> selected;
    if (jobId) {
        QCoro::Task<DeploymentJob> fetching = _service->job(*jobId);
        selected = co_await std::move(fetching);
        if (!self || !current())
            co_return;
    }
    _artifacts = artifacts;
    _jobs = jobs;
    _active = active;
    _selectedJob = selected;
    // Looked up after the last wait, so a selectArtifact call made during the load counts. With
    // packages a and b, a selected b stays; once b has gone, a is selected, and an empty list
    // leaves no selection.
    bool stillThere = false;
    for (const DeploymentArtifact &artifact : std::as_const(_artifacts.items))
        stillThere = stillThere || (_selectedArtifactId && artifact.id == *_selectedArtifactId);
    if (!stillThere)
        _selectedArtifactId =
            _artifacts.items.isEmpty() ? std::nullopt : std::optional<QString>(_artifacts.items.first().id);
}

// Plans a single poll. The refresh it starts comes back here when it ends, so polls form a chain,
// which stops at a failure or a hidden console.
void DeploymentConsole::schedule()
{
    _timer.cancel();
    if (!current() || _failure || !_visible)
        return;
    // The selected job counts as well, as it may be neither the active job nor on the loaded page.
    // One job in progress among these is enough for activePoll.
    bool inProgress = (_active.job && _active.job->isInProgress()) || (_selectedJob && _selectedJob->isInProgress());
    for (const DeploymentJob &job : std::as_const(_jobs.items))
        inProgress = inProgress || job.isInProgress();
    _plannedPoll = inProgress ? activePoll : idlePoll;
    QPointer<DeploymentConsole> self(this);
    _timer = _clock.singleShot(*_plannedPoll, this, [self] {
        if (self)
            startDetached(self->refresh(), QStringLiteral("deployment poll"));
    });
}

// The action is taken by value and so lives in this coroutine's frame: the lambdas passed in are
// coroutines that read their captures from the stored function object, which has to outlast the
// wait. A refused call returns without a message or a request.
QCoro::Task<> DeploymentConsole::run(std::function<QCoro::Task<>()> action, bool requireDeploy)
{
    // Settings operations pass false and so do not need _canDeploy; an account that may configure
    // but not deploy can still use them.
    const bool allowed = requireDeploy ? readyToAct() : (_visible && !_busy && !_failure);
    if (!allowed || !current())
        co_return;
    _timer.cancel();
    _busy = true;
    Q_EMIT changed();
    QPointer<DeploymentConsole> self(this);
    std::exception_ptr error;
    try {
        QCoro::Task<> acting = action();
        co_await std::move(acting);
        // The reload follows a successful action; one that throws skips it and goes to fail.
        if (self && current()) {
            QCoro::Task<> loading = loadData();
            co_await std::move(loading);
            if (self && current())
                _failure.reset();
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!self || !current())
        co_return;
    if (error)
        fail(error);
    _busy = false;
    Q_EMIT changed();
    schedule();
}

// Rethrows to sort by type: an exception other than DeploymentFailure becomes a failure without a
// status, which failureText words as a connection problem.
void DeploymentConsole::fail(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DeploymentFailure &failure) {
        _failure = failure;
    } catch (...) {
        _failure = DeploymentFailure(std::nullopt);
    }
    const int status = _failure->statusCode().value_or(0);
    // With 401 or 403 the account may no longer see this data, so it is dropped as well as hidden.
    // Other failures, such as 409, leave the last lists in place.
    if (status == 401 || status == 403) {
        _visible = false;
        clearLists();
    }
}

// Empties packages, jobs and both selections; the settings and the edited form are kept.
void DeploymentConsole::clearLists()
{
    _artifacts = {};
    _jobs = {};
    _active = {};
    _selectedJob.reset();
    _selectedArtifactId.reset();
}

// An absent result covers both a dialog without an answer and a console that is no longer current;
// callers stop on either.
QCoro::Task<std::optional<DeploymentConfirmation>> DeploymentConsole::confirm(DeploymentConfirmRequest request)
{
    _timer.cancel(); // no refresh while the dialog is open
    QPointer<DeploymentConsole> self(this);
    QCoro::Task<std::optional<DeploymentConfirmation>> asking = _confirm(std::move(request));
    const std::optional<DeploymentConfirmation> answer = co_await std::move(asking);
    if (!self || !current())
        co_return std::nullopt;
    // Restarts polling for a declined dialog; after a confirmed one, the caller's run cancels this
    // timer again when it starts.
    schedule();
    co_return answer;
}

// The fetched job becomes the selection, and the reload in run then asks for that same id, so
// later polls keep renewing the opened job.
QCoro::Task<> DeploymentConsole::showJob(QString id)
{
    QPointer<DeploymentConsole> self(this);
    // The copy keeps the service alive until the request ends, even if the console is destroyed
    // meanwhile.
    std::shared_ptr<DeploymentService> service = _service;
    QCoro::Task<> running = run([self, service, id]() -> QCoro::Task<> {
        QCoro::Task<DeploymentJob> fetching = service->job(id);
        const DeploymentJob job = co_await std::move(fetching);
        if (self && self->current())
            self->_selectedJob = job;
    });
    co_await std::move(running);
}

QCoro::Task<> DeploymentConsole::create(QString operation)
{
    if (!_selectedArtifactId)
        co_return;
    DeploymentArtifact package;
    for (const DeploymentArtifact &artifact : std::as_const(_artifacts.items)) {
        if (artifact.id == *_selectedArtifactId)
            package = artifact;
    }
    // An operation without an entry of its own gets the restore text, which warns that the
    // database is not rolled back.
    const QString description = operationDescriptions.value(
        operation, QStringLiteral("恢复所选发布版本。数据库不会自动回退，必须核对版本与当前数据库兼容性。"));
    QPointer<DeploymentConsole> self(this);
    QCoro::Task<std::optional<DeploymentConfirmation>> asking =
        confirm({DeploymentVocabulary::_operationLabel(operation), package.label() + QLatin1Char('\n') + description});
    const std::optional<DeploymentConfirmation> confirmed = co_await std::move(asking);
    if (!self || !confirmed || !current() || !_selectedArtifactId)
        co_return;
    const QString artifactId = *_selectedArtifactId;
    // A JSON array quotes its parts, so a comma or quote inside the reason cannot make two
    // different requests look alike.
    const QString signature = QString::fromUtf8(
        QJsonDocument(QJsonArray{artifactId, operation, confirmed->reason}).toJson(QJsonDocument::Compact));
    // A retry with the same package, operation and reason keeps its key: after a lost answer and a
    // refresh, the second request carries the key of the first, so both can be recognised as one.
    // Changing the reason alone makes a new key. An absent signature differs from every string, so
    // the first request gets one.
    if (signature != _idempotencySignature) {
        _idempotencySignature = signature;
        _idempotencyKey = newIdempotencyKey();
    }
    std::shared_ptr<DeploymentService> service = _service;
    const DeploymentService::CreateRequest request{artifactId, *_idempotencyKey, operation, confirmed->reason};
    QCoro::Task<> running = run([self, service, request]() -> QCoro::Task<> {
        QCoro::Task<DeploymentJob> creating = service->create(request);
        const DeploymentJob job = co_await std::move(creating);
        if (self && self->current()) {
            self->_selectedJob = job;
            // Dropped once the server has answered with a job, so the same choice made again later
            // counts as a new request with a new key.
            self->_idempotencySignature.reset();
            self->_idempotencyKey.reset();
        }
    });
    co_await std::move(running);
}

QCoro::Task<> DeploymentConsole::approve(DeploymentJob job)
{
    QStringList components = job.components;
    if (components.isEmpty()) {
        for (const DeploymentArtifact &artifact : std::as_const(_artifacts.items)) {
            if (artifact.id == job.artifactId)
                components = artifact.components;
        }
    }
    // When neither the job nor its package names components, the job is treated as touching the
    // backend, the more careful assumption.
    bool backend = components.isEmpty();
    // Names are compared in lower case: "API" sets backend, while a list holding just "web" leaves
    // it false.
    for (const QString &component : std::as_const(components)) {
        const QString name = component.toLower();
        backend = backend || name == QLatin1String("backend") || name == QLatin1String("server")
                  || name == QLatin1String("api");
    }
    QPointer<DeploymentConsole> self(this);
    QCoro::Task<std::optional<DeploymentConfirmation>> asking =
        confirm({QStringLiteral("批准部署"),
                 QStringLiteral("任务 ") + job.id
                     + QStringLiteral("\n批准后服务器将继续执行。恢复旧版本不会撤销数据库迁移；不兼容的 schema "
                                      "可能导致数据损坏或服务不可用。"),
                 true, backend});
    const std::optional<DeploymentConfirmation> confirmed = co_await std::move(asking);
    if (!self || !confirmed || !current())
        co_return;
    std::shared_ptr<DeploymentService> service = _service;
    // The values are positional, with a bool on either side of the reason; swapping those two
    // would still compile and send the wrong approvals.
    const DeploymentService::ApproveRequest request{confirmed->migrationConfirmed, confirmed->reason,
                                                    confirmed->schemaCompatible};
    const QString id = job.id;
    QCoro::Task<> running = run([self, service, id, request]() -> QCoro::Task<> {
        QCoro::Task<DeploymentJob> approving = service->approve(id, request);
        const DeploymentJob answer = co_await std::move(approving);
        if (self && self->current())
            self->_selectedJob = answer;
    });
    co_await std::move(running);
}

// The server's answer becomes the selected job, not an assumed cancelled state, since the final
// state is the server's to decide.
QCoro::Task<> DeploymentConsole::cancelJob(DeploymentJob job)
{
    QPointer<DeploymentConsole> self(this);
    QCoro::Task<std::optional<DeploymentConfirmation>> asking = confirm(
        {QStringLiteral("取消任务"), QStringLiteral("请求取消任务 ") + job.id
                                         + QStringLiteral("。已完成的操作不会自动撤销，最终状态由服务器决定。")});
    const std::optional<DeploymentConfirmation> confirmed = co_await std::move(asking);
    if (!self || !confirmed || !current())
        co_return;
    std::shared_ptr<DeploymentService> service = _service;
    const QString id = job.id;
    const QString reason = confirmed->reason;
    QCoro::Task<> running = run([self, service, id, reason]() -> QCoro::Task<> {
        QCoro::Task<DeploymentJob> cancelling = service->cancel(id, reason);
        const DeploymentJob answer = co_await std::move(cancelling);
        if (self && self->current())
            self->_selectedJob = answer;
    });
    co_await std::move(running);
}

// Overwrites the form, unsaved edits included. Operators 3 and 8 become "3,8", which saveSettings
// splits again.
void DeploymentConsole::applySettings(const DeploymentSettings &settings)
{
    _settings = settings;
    _form.enabled = settings.enabled;
    QStringList ids;
    for (qint64 id : settings.operatorIds)
        ids << QString::number(id);
    _form.operatorIds = ids.join(QLatin1Char(','));
    _form.maxBytes = QString::number(settings.maxBytes);
    _form.maxExpandedBytes = QString::number(settings.maxExpandedBytes);
    _form.maxFiles = QString::number(settings.maxFiles);
}

// Changes the form alone; nothing reaches the server until saveSettings.
void DeploymentConsole::restoreDefaults()
{
    _form.enabled = false;
    _form.operatorIds = _account.userId.value_or(QString());
    _form.maxBytes = QString::number(defaultMaxBytes);
    _form.maxExpandedBytes = QString::number(defaultMaxExpandedBytes);
    _form.maxFiles = QString::number(defaultMaxFiles);
    _formMessage.reset();
    Q_EMIT changed();
}

void DeploymentConsole::pickFailed()
{
    // A failed pick is ignored while the console is busy, hidden, failed or without the deploy
    // right.
    if (!readyToAct())
        return;
    _formMessage = QStringLiteral("请选择有效的 JSON 清单和 tar.gz 发布包。");
    Q_EMIT changed();
}

QCoro::Task<> DeploymentConsole::saveSettings()
{
    QList<qint64> operators;
    bool valid = true;
    // "3, 8" gives 3 and 8; "3,8,3" is refused because 3 is already in the list, and "3,,8"
    // because the empty part is no number. The duplicate test must come before the append, or an
    // id would match itself.
    for (const QString &part : _form.operatorIds.split(QLatin1Char(','))) {
        const std::optional<qint64> id = integerOf(part);
        valid = valid && id && *id >= 1 && !operators.contains(*id);
        if (id)
            operators.append(*id);
    }
    const std::optional<qint64> maxBytes = integerOf(_form.maxBytes);
    const std::optional<qint64> maxExpanded = integerOf(_form.maxExpandedBytes);
    const std::optional<qint64> maxFiles = integerOf(_form.maxFiles);
    for (const std::optional<qint64> &limit : {maxBytes, maxExpanded, maxFiles})
        valid = valid && limit && *limit > 0;
    // Checked before the dialog opens; passing it also guarantees that the three limits
    // dereferenced below hold values.
    if (!valid) {
        _formMessage = QStringLiteral("运行配置格式不正确，请检查操作员 ID 和额度。");
        Q_EMIT changed();
        co_return;
    }
    QPointer<DeploymentConsole> self(this);
    QCoro::Task<std::optional<DeploymentConfirmation>> asking =
        confirm({QStringLiteral("保存运行配置"),
                 QStringLiteral("设置保存到现有数据库，仅影响新任务。服务器路径、命令和凭据不会由此页面修改。")});
    const std::optional<DeploymentConfirmation> confirmed = co_await std::move(asking);
    if (!self || !confirmed || !current())
        co_return;
    std::shared_ptr<DeploymentService> service = _service;
    const DeploymentService::SettingsPatch patch{_form.enabled, *maxBytes, *maxExpanded,
                                                 *maxFiles,     operators, confirmed->reason};
    QCoro::Task<> running = run(
        [self, service, patch]() -> QCoro::Task<> {
            QCoro::Task<DeploymentSettings> saving = service->patchSettings(patch);
            const DeploymentSettings saved = co_await std::move(saving);
            if (!self || !self->current())
                co_return;
            // Once _settings is set, loadData leaves the form alone, so the values the server
            // stored have to be put there here.
            self->applySettings(saved);
            // Asked again before loading, because the operators may just have changed and loadData
            // branches on _canDeploy.
            QCoro::Task<DeploymentCapabilities> asking = service->capabilities();
            const DeploymentCapabilities rights = co_await std::move(asking);
            if (!self || !self->current())
                co_return;
            self->_canDeploy = rights.canDeploy;
            QCoro::Task<> loading = self->loadData();
            co_await std::move(loading);
        },
        false);
    co_await std::move(running);
}

QCoro::Task<> DeploymentConsole::reloadSettings()
{
    QPointer<DeploymentConsole> self(this);
    QCoro::Task<std::optional<DeploymentConfirmation>> asking =
        confirm({QStringLiteral("重新加载运行配置"),
                 QStringLiteral("重新读取数据库中的运行配置，不会重启服务或中断运行中的任务。")});
    const std::optional<DeploymentConfirmation> confirmed = co_await std::move(asking);
    if (!self || !confirmed || !current())
        co_return;
    std::shared_ptr<DeploymentService> service = _service;
    const QString reason = confirmed->reason;
    QCoro::Task<> running = run(
        [self, service, reason]() -> QCoro::Task<> {
            QCoro::Task<DeploymentSettings> reloading = service->reloadSettings(reason);
            const DeploymentSettings settings = co_await std::move(reloading);
            // Unlike a poll, this fills the form anew, so edits not yet saved are lost.
            if (self && self->current())
                self->applySettings(settings);
        },
        false);
    co_await std::move(running);
}
