/*
 * Collects a reason and, for approvals, extra consents before a deployment change, and hands the
 * result to a coroutine. The constructor builds the inputs the request calls for, and their change
 * signals lead to refreshConfirm(), which decides whether the confirm button can be pressed. ask()
 * opens the dialog, waits for finished, takes the answer through confirmation() and then lets the
 * dialog be deleted.
 */
#include "screens/profile/deployment/deployment_confirmation_dialog.h"

#include "platform/ui/forms/plain_paste.h"
#include "platform/ui/overlays/dialog_frame.h"
#include "platform/ui/text/plain_label.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcorosignal.h>

DeploymentConfirmationDialog::DeploymentConfirmationDialog(const DeploymentConfirmRequest &request, QWidget *parent)
    : QDialog(parent), _request(request), _reason(new PlainTextField), _confirm(new QPushButton(QStringLiteral("确认")))
{
    setModal(true);
    auto *title = new PlainLabel(request.title);
    setFontStyle(title, 17, QFont::Bold);
    auto *body = new QWidget;
    body->setFixedWidth(480);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto *message = new PlainLabel(request.message);
    message->setWordWrap(true);
    column->addWidget(message);
    column->addWidget(new PlainLabel(QStringLiteral("操作原因（必填）")));
    _reason->setFixedHeight(_reason->fontMetrics().lineSpacing() * 4 + 16);
    column->addWidget(_reason);
    auto *counter = new PlainLabel;
    counter->setAlignment(Qt::AlignRight);
    column->addWidget(counter);
    connect(_reason, &QPlainTextEdit::textChanged, this, [this, counter] {
        const QString text = _reason->toPlainText();
        // setPlainText() fires textChanged again, so the nested run with the shortened text
        // updates the counter and the button, and this run just returns. Pasting 1200 characters
        // leaves 1000 and the counter reads 1000/1000. The cursor is moved because setPlainText()
        // puts it at the start.
        if (text.size() > reasonLimit) {
            _reason->setPlainText(text.left(reasonLimit));
            _reason->moveCursor(QTextCursor::End);
            return;
        }
        counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(reasonLimit));
        refreshConfirm();
    });
    // The field starts empty without a textChanged, so the first count is written by hand.
    counter->setText(QStringLiteral("0/%1").arg(reasonLimit));
    if (request.approval) {
        if (request.backend) {
            _migration = new QCheckBox(QStringLiteral("我已审查后端数据库迁移及其不可逆影响，并确认执行。"));
            connect(_migration, &QCheckBox::toggled, this, &DeploymentConfirmationDialog::refreshConfirm);
            column->addWidget(_migration);
        }
        _schema = new QCheckBox(QStringLiteral("我已验证目标版本与当前数据库 schema 兼容；恢复版本不等于回滚数据库。"));
        connect(_schema, &QCheckBox::toggled, this, &DeploymentConfirmationDialog::refreshConfirm);
        column->addWidget(_schema);
        column->addWidget(new PlainLabel(QStringLiteral("输入“兼容”以明确确认")));
        _word = new QLineEdit;
        connect(_word, &QLineEdit::textChanged, this, &DeploymentConfirmationDialog::refreshConfirm);
        column->addWidget(_word);
    }
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    scroll->setMinimumWidth(500);
    layOutDialogFrame(this, title, scroll, new QPushButton(QStringLiteral("返回")), _confirm);
    refreshConfirm();
}

void DeploymentConfirmationDialog::refreshConfirm()
{
    bool ready = !_reason->toPlainText().trimmed().isEmpty();
    // _schema and _word exist exactly when the request is an approval, so they are used without a
    // null test here. _migration also needs the backend flag, hence its own test.
    if (_request.approval) {
        ready = ready && _schema->isChecked() && _word->text().trimmed() == QStringLiteral("兼容");
        if (_migration)
            ready = ready && _migration->isChecked();
    }
    _confirm->setEnabled(ready);
}

DeploymentConfirmation DeploymentConfirmationDialog::confirmation() const
{
    // A box that was not built counts as not ticked, so a request without approval gives false for
    // both checks.
    return {_reason->toPlainText().trimmed(), _migration && _migration->isChecked(), _schema && _schema->isChecked()};
}

QCoro::Task<std::optional<DeploymentConfirmation>> DeploymentConfirmationDialog::ask(QPointer<QWidget> parent,
                                                                                     DeploymentConfirmRequest request)
{
    if (!parent)
        co_return std::nullopt;
    QPointer<DeploymentConfirmationDialog> dialog(new DeploymentConfirmationDialog(request, parent));
    dialog->open();
    const int outcome = co_await qCoro(dialog.data(), &QDialog::finished);
    // The parent owns the dialog and may have deleted it during the wait; the guarded pointer is
    // then null.
    if (!dialog)
        co_return std::nullopt;
    // The answer is copied out while the dialog still exists. deleteLater() leaves the deletion to
    // the event loop, so the dialog is not destroyed under its own finished signal.
    const DeploymentConfirmation confirmed = dialog->confirmation();
    dialog->deleteLater();
    if (outcome != QDialog::Accepted)
        co_return std::nullopt;
    co_return confirmed;
}
