/*
 * Checks a password change on the client, hands it to the caller's _changePassword function and
 * reports the outcome. The confirm button starts _submit, which reads the fields, runs
 * newPasswordProblem and sends the change only if that finds nothing wrong. Notices go to _host,
 * the parent widget, so they can appear after the dialog has closed. Accept and reject both end in
 * done, which empties the fields.
 */
#include "screens/profile/settings/change_password_dialog.h"

#include "platform/async/task_helpers.h"
#include "platform/navigation/snack_bar_request.h"
#include "platform/ui/forms/form_text_field.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "platform/ui/text/plain_label.h"
#include "screens/profile/settings/account_dialog_look.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

FormTextField *passwordField(const QString &label, const QString &hint)
{
    auto *field = new FormTextField;
    field->setLabel(label);
    field->setHint(hint);
    field->lineEdit()->setEchoMode(QLineEdit::Password);
    // The mask character is "•" whatever the platform's style would pick.
    field->lineEdit()->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    return field;
}

} // namespace

ChangePasswordDialog::ChangePasswordDialog(ChangePassword changePassword, QWidget *parent)
    : QDialog(parent), _changePassword(std::move(changePassword)), _host(parent),
      _current(passwordField(QStringLiteral("当前密码"), QStringLiteral("请输入当前密码"))),
      _new(passwordField(QStringLiteral("新密码"), QStringLiteral("请输入新密码（至少6位）"))),
      _confirmation(passwordField(QStringLiteral("确认新密码"), QStringLiteral("请再次输入新密码"))),
      _cancel(AccountDialogLook::textButton(QStringLiteral("取消"))),
      _confirm(AccountDialogLook::textButton(QStringLiteral("确认修改")))
{
    setWindowTitle(QStringLiteral("修改密码"));
    setModal(true);
    AccountDialogLook::apply(this);
    auto *title = new PlainLabel(QStringLiteral("修改密码"));
    setFontStyle(title, 17, QFont::Bold);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(_current);
    layout->addWidget(_new);
    layout->addWidget(_confirmation);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(_cancel);
    buttons->addWidget(_confirm);
    layout->addLayout(buttons);

    // Set before the dialog is shown; Qt remembers it and gives this field the focus once the
    // window is active.
    _current->lineEdit()->setFocus(Qt::OtherFocusReason);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_confirm, &QPushButton::clicked, this,
            [this] { startDetached(_submit(), QStringLiteral("change password")); });
}

std::optional<QString> ChangePasswordDialog::newPasswordProblem(const QString &newPassword, const QString &confirmation)
{
    // Length counts UTF-16 units, spaces included: "abcde" has 5 and is refused here, while
    // "abcdef" against "abcdeg" passes and fails the comparison below.
    if (newPassword.size() < 6)
        return QStringLiteral("新密码至少需要6个字符");
    if (newPassword != confirmation)
        return QStringLiteral("两次输入的新密码不一致");
    return std::nullopt;
}

QCoro::Task<> ChangePasswordDialog::_submit()
{
    // Copies are taken before the wait, because done clears the fields if the dialog closes
    // meanwhile.
    const QString oldPassword = _current->text();
    const QString newPassword = _new->text();
    if (const std::optional<QString> problem = newPasswordProblem(newPassword, _confirmation->text())) {
        notify(*problem, {});
        co_return;
    }
    QPointer<ChangePasswordDialog> self(this);
    auto changing = _changePassword(oldPassword, newPassword);
    const RawApiResponse response = co_await std::move(changing);
    // A closed dialog may still exist, so both tests are needed: the first for a destroyed one,
    // the second for one merely hidden.
    if (!self || !isVisible())
        co_return;
    if (response.success) {
        // Closed first, so that the notice shows on the page the user returns to.
        accept();
        notify(QStringLiteral("密码修改成功"), AccountDialogLook::successGreen());
        co_return;
    }
    // The fields keep their text here, so the user can correct it and send again. A reply without
    // a message leaves just the prefix.
    notify(QStringLiteral("密码修改失败: ") + response.message.value_or(QString()),
           AccountDialogLook::destructiveRed());
}

void ChangePasswordDialog::done(int result)
{
    // QDialog sends accept, reject and Escape through done, so this one place clears the passwords
    // on each of these ways out.
    for (FormTextField *field : {_current, _new, _confirmation})
        field->setText(QString());
    QDialog::done(result);
}

void ChangePasswordDialog::notify(const QString &text, const QColor &background)
{
    // Without a parent there is nowhere to show a notice, and it is dropped.
    if (_host)
        SnackBarHost::of(_host).show(SnackBarRequest{text, background});
}
