/*
 * Draws the state of a DeploymentConsole and passes the user's choices back to it. The console's
 * changed signal makes render() discard the old body and build a new one for the loading, hidden
 * or full state. What is typed in the form lives in the console: syncForm() copies it into the new
 * fields and takeForm() sends edits back, so a rebuild does not lose it. The field pointers are
 * set only while the full body is the current one, and null means there is no form to read. Click
 * handlers hold a guarded pointer to the console and start its longer actions as detached tasks.
 */
#include "screens/profile/deployment/deployment_console_view.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/layout/flow_layout.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/deploy/deployment_console.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using namespace DeploymentVocabulary;

const QColor errorColour = QColor::fromRgba(0xFFF4212E);

QLabel *text(const QString &value, int size = 14, QFont::Weight weight = QFont::Normal)
{
    auto *label = new PlainLabel(value);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFontStyle(label, size, weight);
    setTextColor(label, &AppColors::textPrimary);
    return label;
}

// Starts from the ordinary label and sets the colour a second time, so error lines keep the same
// wrapping and mouse selection as other text.
QLabel *errorText(const QString &value, QFont::Weight weight = QFont::Normal)
{
    QLabel *label = text(value, 14, weight);
    setTextColor(label, errorColour);
    return label;
}

QWidget *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    return line;
}

// The digits hint only advises on-screen keyboards and does not filter input. That is why the
// comma-separated operator list can use this field too, and why the texts go to the console as
// typed.
QLineEdit *numberField(const QString &placeholder)
{
    auto *field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    return field;
}

} // namespace

DeploymentConsoleView::DeploymentConsoleView(DeploymentConsole &console, QWidget *parent)
    : QWidget(parent), _console(console), _column(new QVBoxLayout(this))
{
    _column->setContentsMargins(0, 0, 0, 0);
    // The signal reports later changes only, so the state the console already has is drawn by the
    // direct call below.
    connect(&_console, &DeploymentConsole::changed, this, &DeploymentConsoleView::render);
    render();
}

QStringList DeploymentConsoleView::shownTexts() const
{
    QStringList texts;
    if (!_body)
        return texts;
    // The search goes through nested widgets at any depth but finds labels only. Captions of
    // buttons and check boxes, entries of the package list and the contents of input fields are
    // not in the result.
    for (QLabel *label : _body->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

void DeploymentConsoleView::render()
{
    // A redraw can be started by a signal from a control inside this very body, so the body is
    // deleted later by the event loop and not on the spot. The field pointers are cleared at once,
    // because the loading and hidden states build no form and takeForm() must then find none.
    if (_body) {
        _column->removeWidget(_body);
        _body->deleteLater();
        _body = nullptr;
        _enabled = nullptr;
        _operators = _maxBytes = _maxExpanded = _maxFiles = nullptr;
    }
    // Loading is tested first, so while it lasts neither a failure nor missing rights are shown.
    if (_console.loading()) {
        _kind = QStringLiteral("loading");
        _body = new QWidget;
        auto *centre = new QVBoxLayout(_body);
        auto *ring = new ProgressRing;
        ring->setColor(AppColors::accent());
        centre->addWidget(ring, 0, Qt::AlignCenter);
        _column->addWidget(_body);
        return;
    }
    if (!_console.visible()) {
        _kind = QStringLiteral("hidden");
        _body = new QWidget;
        auto *centre = new QVBoxLayout(_body);
        centre->setContentsMargins(24, 24, 24, 24);
        // A failed request explains itself through its status code; without a failure the reason
        // for hiding the console is the missing permission.
        QLabel *label = text(_console.failure() ? DeploymentConsole::failureText(_console.failure()->statusCode())
                                                : QStringLiteral("无部署权限。"));
        label->setAlignment(Qt::AlignCenter);
        centre->addWidget(label, 0, Qt::AlignCenter);
        _column->addWidget(_body);
        return;
    }
    _kind = QStringLiteral("console");
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    content->setMaximumWidth(1100);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(8);
    if (_console.busy()) {
        auto *bar = new QProgressBar;
        // An empty range from 0 to 0 turns the bar into a moving busy indicator without a
        // percentage.
        bar->setRange(0, 0);
        bar->setMaximumHeight(4);
        bar->setTextVisible(false);
        column->addWidget(bar);
    }
    // The console is visible at this point, so a failure is put above the sections and does not
    // replace them as it does in the hidden state.
    if (_console.failure())
        column->addWidget(errorText(DeploymentConsole::failureText(_console.failure()->statusCode())));
    column->addWidget(buildSettingsSection());
    if (!_console.canDeploy())
        column->addWidget(
            text(QStringLiteral("当前账号尚不能执行发布。请保存启用状态并将当前用户 ID 加入操作员列表。")));

    column->addWidget(divider());
    column->addWidget(text(QStringLiteral("当前发布"), 16, QFont::DemiBold));
    const DeploymentActive &active = _console.active();
    column->addWidget(text(active.release ? active.release->label() : QStringLiteral("尚无发布记录")));
    if (active.job)
        column->addWidget(text(QStringLiteral("活动任务 ") + active.job->id + QStringLiteral(" · ")
                               + _statusLabel(active.job->status) + QStringLiteral(" · ") + active.job->phase));

    column->addWidget(divider());
    column->addWidget(text(QStringLiteral("发布包"), 16, QFont::DemiBold));
    // Read once for the whole drawing. The controls below keep this enabled state until the next
    // render() builds them anew.
    const bool ready = _console.readyToAct();
    // The click handlers copy this guarded pointer, as they run long after this function has
    // returned. If the console is gone by then, they do nothing.
    QPointer<DeploymentConsole> console(&_console);
    auto *pickRow = new QWidget;
    auto *picks = new FlowLayout(pickRow, 8);
    for (const QString &label : {QStringLiteral("选择 manifest.json"), QStringLiteral("选择 bundle.tar.gz")}) {
        auto *button = new QPushButton(label);
        button->setEnabled(ready);
        picks->addWidget(button); // the pickers yield nothing in this build
    }
    auto *upload = new QPushButton(QStringLiteral("上传发布包"));
    upload->setEnabled(false);
    picks->addWidget(upload);
    column->addWidget(pickRow);
    if (_console.formMessage())
        column->addWidget(errorText(*_console.formMessage()));
    const DeploymentPage<DeploymentArtifact> &artifacts = _console.artifacts();
    column->addWidget(text(QStringLiteral("选择发布包 (%1/%2)").arg(artifacts.items.size()).arg(artifacts.total), 13));
    auto *packages = new QComboBox;
    packages->setObjectName(QStringLiteral("deploymentPackages"));
    for (const DeploymentArtifact &artifact : artifacts.items)
        packages->addItem(artifact.label(), artifact.id);
    // Adding the first entry to an empty combo box selects it, so the index is set in every case.
    // Without a selected package, or when its id is not among the listed items and findData()
    // gives -1, the box shows no choice and does not pretend that the first package was picked.
    packages->setCurrentIndex(_console.selectedArtifactId() ? packages->findData(*_console.selectedArtifactId()) : -1);
    packages->setEnabled(ready);
    // activated comes from a choice made by the user and not from setCurrentIndex(). With
    // currentIndexChanged instead, a handler connected before the index is set would write to the
    // console in the middle of a drawing.
    connect(packages, &QComboBox::activated, this, [console, packages](int index) {
        if (console)
            console->selectArtifact(packages->itemData(index).toString());
    });
    column->addWidget(packages);
    auto *operationRow = new QWidget;
    auto *operations = new FlowLayout(operationRow, 8);
    for (const QString &operation : DeploymentVocabulary::operations) {
        auto *button = new QPushButton(_operationLabel(operation));
        button->setObjectName(QStringLiteral("deploymentOperation"));
        button->setEnabled(_console.canStartJob());
        // The operation is captured by value because the click comes after the loop. The handler
        // cannot wait for the job to be created, so the task runs detached; the label passed along
        // names it.
        connect(button, &QPushButton::clicked, this, [console, operation] {
            if (console)
                startDetached(console->create(operation), QStringLiteral("deployment create"));
        });
        operations->addWidget(button);
    }
    column->addWidget(operationRow);

    column->addWidget(divider());
    const DeploymentPage<DeploymentJob> &jobs = _console.jobs();
    column->addWidget(
        text(QStringLiteral("任务记录 (%1/%2)").arg(jobs.items.size()).arg(jobs.total), 16, QFont::DemiBold));
    if (jobs.items.isEmpty())
        column->addWidget(text(QStringLiteral("暂无任务")));
    for (const DeploymentJob &job : jobs.items) {
        const bool selected = _console.selectedJob() && _console.selectedJob()->id == job.id;
        // The caption has four lines: operation and status, job id, version and phase, creation
        // time. A job without a version shows its artifactId in the third line, and a missing time
        // leaves just the arrow in the fourth.
        auto *row = new QPushButton(_operationLabel(job.operation) + QStringLiteral(" · ") + _statusLabel(job.status)
                                    + QLatin1Char('\n') + job.id + QLatin1Char('\n')
                                    + job.version.value_or(job.artifactId) + QStringLiteral(" · ") + job.phase
                                    + QLatin1Char('\n') + job.createdAt.value_or(QString()) + QStringLiteral("  ›"));
        row->setObjectName(QStringLiteral("deploymentJob"));
        row->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding: 8px; border: none; %1 }")
                .arg(selected ? QStringLiteral("background: %1;").arg(AppColors::surface().name()) : QString()));
        row->setEnabled(ready);
        // The click needs an id of its own, since the reference to the job is valid only as long
        // as the console keeps this list.
        const QString id = job.id;
        connect(row, &QPushButton::clicked, this, [console, id] {
            if (console)
                startDetached(console->showJob(id), QStringLiteral("deployment job"));
        });
        column->addWidget(row);
    }

    if (const std::optional<DeploymentJob> &job = _console.selectedJob()) {
        column->addWidget(divider());
        column->addWidget(text(QStringLiteral("任务详情"), 16, QFont::DemiBold));
        column->addWidget(text(job->id + QLatin1Char('\n') + _operationLabel(job->operation) + QStringLiteral(" · ")
                               + _statusLabel(job->status) + QStringLiteral(" · ") + job->phase + QLatin1Char('\n')
                               + QStringLiteral("发布包 ") + job->artifactId));
        column->addWidget(text(QStringLiteral("版本 ") + job->version.value_or(QStringLiteral("-"))
                               + QStringLiteral(" (") + job->buildNumber.value_or(QStringLiteral("-"))
                               + QStringLiteral(") · ") + job->components.join(QStringLiteral(", "))));
        column->addWidget(text(QStringLiteral("创建 ") + job->createdAt.value_or(QStringLiteral("-"))
                               + QLatin1Char('\n') + QStringLiteral("开始 ")
                               + job->startedAt.value_or(QStringLiteral("-")) + QLatin1Char('\n')
                               + QStringLiteral("结束 ") + job->finishedAt.value_or(QStringLiteral("-"))));
        if (job->errorCode)
            column->addWidget(errorText(QStringLiteral("错误代码 ") + *job->errorCode));
        if (job->status == QLatin1String("manual_recovery"))
            column->addWidget(
                errorText(QStringLiteral("需要人工恢复。请由运维人员核对服务器与数据库状态后处理。"), QFont::Bold));
        auto *buttons = new QHBoxLayout;
        // The buttons act on a copy of the job as it was drawn. If the console selects another job
        // before the click is handled, the approval or cancellation still concerns the one the
        // user was looking at.
        const DeploymentJob shown = *job;
        if (job->status == QLatin1String("awaiting_approval")) {
            auto *approve = new QPushButton(QStringLiteral("批准部署"));
            approve->setEnabled(ready);
            connect(approve, &QPushButton::clicked, this, [console, shown] {
                if (console)
                    startDetached(console->approve(shown), QStringLiteral("deployment approve"));
            });
            buttons->addWidget(approve);
        }
        // A job awaiting approval gets both buttons, a queued one can just be cancelled, and any
        // other status leaves the row empty.
        if (job->status == QLatin1String("queued") || job->status == QLatin1String("awaiting_approval")) {
            auto *cancel = new QPushButton(QStringLiteral("取消任务"));
            cancel->setEnabled(ready);
            connect(cancel, &QPushButton::clicked, this, [console, shown] {
                if (console)
                    startDetached(console->cancelJob(shown), QStringLiteral("deployment cancel"));
            });
            buttons->addWidget(cancel);
        }
        buttons->addStretch();
        column->addLayout(buttons);
        // Events appear in the order the job holds them. A missing time or message becomes an
        // empty string, so the phase is still shown.
        for (const DeploymentEvent &event : job->events)
            column->addWidget(text(event.at.value_or(QString()) + QLatin1Char(' ') + event.phase + QLatin1Char('\n')
                                       + event.message.value_or(QString()),
                                   13));
    }
    column->addStretch();
    // The content has the only stretch factor and so takes the width first, up to its maximum of
    // 1100. What remains goes to the two spacers in equal parts: a viewport 1500 wide gives 1100
    // to the content and 200 to either side.
    auto *centred = new QWidget;
    auto *row = new QHBoxLayout(centred);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    row->addWidget(content, 1);
    row->addStretch();
    scroll->setWidget(centred);
    _body = scroll;
    _column->addWidget(_body);
    // Last, because it needs the fields that buildSettingsSection() has stored in the members.
    syncForm();
}

// Creates the fields empty and without change handlers, and stores them in the members; syncForm()
// must follow to fill and connect them. The caller puts the returned section into its layout,
// which gives it an owner.
QWidget *DeploymentConsoleView::buildSettingsSection()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(text(QStringLiteral("运行配置"), 16, QFont::DemiBold));
    _enabled = new QCheckBox(QStringLiteral("启用发布功能"));
    _enabled->setEnabled(!_console.busy());
    column->addWidget(_enabled);
    column->addWidget(text(QStringLiteral("关闭时 Worker 不领取新任务。"), 12));
    column->addWidget(text(QStringLiteral("操作员用户 ID（英文逗号分隔）"), 13));
    _operators = numberField(QString());
    column->addWidget(_operators);
    auto *limitsRow = new QWidget;
    auto *limits = new FlowLayout(limitsRow, 12);
    // Pairs a caption with the address of the member that is to hold the field. One loop can so
    // build three equal boxes and still set _maxBytes, _maxExpanded and _maxFiles separately.
    const std::pair<QString, QLineEdit **> fields[] = {{QStringLiteral("上传上限（字节）"), &_maxBytes},
                                                       {QStringLiteral("解压上限（字节）"), &_maxExpanded},
                                                       {QStringLiteral("文件数量上限"), &_maxFiles}};
    for (const auto &[label, field] : fields) {
        auto *box = new QWidget;
        box->setFixedWidth(220);
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(0, 0, 0, 0);
        boxColumn->addWidget(text(label, 13));
        *field = numberField(QString());
        boxColumn->addWidget(*field);
        limits->addWidget(box);
    }
    column->addWidget(limitsRow);
    const std::optional<DeploymentSettings> &settings = _console.settings();
    // As long as no settings have arrived, the worker is shown as offline, with the literal status
    // "offline" and no heartbeat.
    column->addWidget(text(QStringLiteral("Worker：")
                           + (settings && settings->workerOnline ? QStringLiteral("在线") : QStringLiteral("离线"))
                           + QStringLiteral(" · ") + (settings ? settings->workerStatus : QStringLiteral("offline"))));
    column->addWidget(
        text(QStringLiteral("最近心跳：")
             + (settings && settings->workerHeartbeatAt ? *settings->workerHeartbeatAt : QStringLiteral("无"))));
    if (settings && settings->lastErrorCode)
        column->addWidget(errorText(QStringLiteral("最近错误：") + *settings->lastErrorCode));
    // Missing settings count as not ready for any key. The lambda refers to the local settings
    // reference and is used only inside this function.
    const auto ready = [&settings](const char *key) { return settings && settings->isReady(QLatin1String(key)); };
    column->addWidget(
        text(QStringLiteral("存储 ") + (ready("artifact_storage") ? QStringLiteral("已就绪") : QStringLiteral("未就绪"))
             + QStringLiteral(" · 数据库 ") + (ready("database") ? QStringLiteral("已就绪") : QStringLiteral("未就绪"))
             + QStringLiteral(" · Worker 配置 ")
             + (ready("worker_configuration") ? QStringLiteral("已初始化") : QStringLiteral("待初始化"))));
    auto *buttons = new QHBoxLayout;
    QPointer<DeploymentConsole> console(&_console);
    // The rows share one loop for building and connecting. connect() copies run, so the handlers
    // still work after this local array is gone.
    const struct {
        QString label;
        std::function<void()> run;
    } actions[] =
        {
            {QStringLiteral("保存配置"),
             [console] {
        if (console)
            startDetached(console->saveSettings(), QStringLiteral("deployment save"));
             }},
            {QStringLiteral("重新加载"),
             [console] {
        if (console)
            startDetached(console->reloadSettings(), QStringLiteral("deployment reload"));
             }},
      {QStringLiteral("恢复默认值"),
       [console] {
        // Restoring the defaults is a plain call with no task to start, unlike saving and
        // reloading.
        if (console)
            console->restoreDefaults();
       }},
        };
    for (const auto &action : actions) {
        auto *button = new QPushButton(action.label);
        button->setEnabled(!_console.busy());
        connect(button, &QPushButton::clicked, this, action.run);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    column->addLayout(buttons);
    return section;
}

// Fills first and connects afterwards. With the handlers already connected, setting the operator
// list would run takeForm() while the three limits were still empty and overwrite the console's
// values with blanks. The fields are new after each render() of the full body, so no handler is
// connected twice.
void DeploymentConsoleView::syncForm()
{
    if (!_enabled)
        return;
    const DeploymentConsole::Form &form = _console.form();
    _enabled->setChecked(form.enabled);
    _operators->setText(form.operatorIds);
    _maxBytes->setText(form.maxBytes);
    _maxExpanded->setText(form.maxExpandedBytes);
    _maxFiles->setText(form.maxFiles);
    // From here on every edit goes to the console, which keeps it across redraws.
    connect(_enabled, &QCheckBox::toggled, this, &DeploymentConsoleView::takeForm);
    for (QLineEdit *field : {_operators, _maxBytes, _maxExpanded, _maxFiles})
        connect(field, &QLineEdit::textChanged, this, &DeploymentConsoleView::takeForm);
}

// Sends the whole form on each edit, whichever field it came from. The values are matched by
// position, and the last four are all texts, so a swapped pair would compile and land in the wrong
// setting.
void DeploymentConsoleView::takeForm()
{
    if (!_enabled)
        return;
    _console.setForm(
        {_enabled->isChecked(), _operators->text(), _maxBytes->text(), _maxExpanded->text(), _maxFiles->text()});
}
