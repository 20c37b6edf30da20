/*
 * Asks for confirmation and then runs the deletion as a detached coroutine. Confirming switches to
 * the deleting state and awaits the delete callback; a refusal switches back, while success awaits
 * the sign-out before the closing notice. _isDeleting is the shared guard: it stops a second run
 * and makes reject() and closeEvent() refuse to close. The dialog may be destroyed during an
 * await, so the coroutine goes on with local copies and a guarded pointer.
 */
#include "screens/profile/settings/account_deletion_dialog.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/text/plain_label.h"
#include "screens/profile/settings/account_dialog_look.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QWidget *deletingRing()
{
    auto *area = new QWidget;
    area->setFixedHeight(60);
    auto *centre = new QVBoxLayout(area);
    auto *ring = new ProgressRing(area);
    ring->setColor(AccountDialogLook::destructiveRed());
    centre->addWidget(ring, 0, Qt::AlignCenter);
    return area;
}

} // namespace

AccountDeletionDialog::AccountDeletionDialog(DeleteAccount deleteAccount, SignOut signOut, Notify notify,
                                             QWidget *parent)
    : QDialog(parent), _deleteAccount(std::move(deleteAccount)), _signOut(std::move(signOut)),
      _notify(std::move(notify)), _content(new QStackedWidget), _buttons(new QWidget),
      _cancel(AccountDialogLook::textButton(QStringLiteral("我再想想"), &AppColors::textSecondary)),
      _confirm(AccountDialogLook::textButton(QStringLiteral("确认注销"), &AccountDialogLook::destructiveRed))
{
    setWindowTitle(QStringLiteral("账号注销"));
    setModal(true);
    AccountDialogLook::apply(this);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(new SvgIconView(QStringLiteral("assets/icons/warning_amber.svg"), {24, 24},
                                        AccountDialogLook::destructiveRed()));
    auto *title = new PlainLabel(QStringLiteral("账号注销"));
    setFontStyle(title, 17, QFont::Bold);
    setTextColor(title, AccountDialogLook::destructiveRed());
    titleRow->addWidget(title, 1);

    auto *warning = new PlainLabel(QStringLiteral("此操作将永久删除您的账号、所有帖子、评论和私信。此操作不可撤销。"));
    warning->setObjectName(QStringLiteral("deletionWarning"));
    warning->setWordWrap(true);
    setFontStyle(warning, 15);
    // The order matters: setDeleting() selects the warning as page 0 and the ring as page 1.
    _content->addWidget(warning);
    _content->addWidget(deletingRing());

    auto *buttons = new QHBoxLayout(_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    buttons->addWidget(_cancel);
    buttons->addWidget(_confirm);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    layout->addLayout(titleRow);
    layout->addWidget(_content);
    layout->addWidget(_buttons);

    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_confirm, &QPushButton::clicked, this,
            [this] { startDetached(_confirmDeletion(), QStringLiteral("delete account")); });
}

void AccountDeletionDialog::reject()
{
    // Escape and the cancel button both end up here, so this one check holds off both while the
    // deletion runs.
    if (!_isDeleting)
        QDialog::reject();
}

void AccountDeletionDialog::closeEvent(QCloseEvent *event)
{
    // Covers closing the window itself; ignoring the event keeps the dialog open.
    if (_isDeleting) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Changes the flag, the page and the buttons together, so that what is shown matches what may be
// closed.
void AccountDeletionDialog::setDeleting(bool deleting)
{
    _isDeleting = deleting;
    _content->setCurrentIndex(deleting ? 1 : 0);
    _buttons->setVisible(!deleting);
}

QCoro::Task<> AccountDeletionDialog::_confirmDeletion()
{
    if (_isDeleting)
        co_return;
    setDeleting(true);
    QPointer<AccountDeletionDialog> self(this);
    // Copied before the first await, because the members vanish with the dialog while the notice
    // and the sign-out are still needed.
    const Notify notify = _notify;
    const SignOut signOut = _signOut;
    auto deleting = _deleteAccount();
    const RawApiResponse response = co_await std::move(deleting);
    if (!response.success) {
        // Only the return to the question needs the dialog; the failure notice is shown even if it
        // is gone.
        if (self)
            setDeleting(false);
        notify(QStringLiteral("注销失败: ") + response.message.value_or(QString()),
               AccountDialogLook::destructiveRed());
        co_return;
    }
    // The dialog goes with the pages when the session ends; it stays in the
    // deleting state until then.
    auto signingOut = signOut();
    co_await std::move(signingOut);
    // From the refusal check on, only locals are used, so this still works when signing out has
    // destroyed the dialog.
    notify(QStringLiteral("账号已注销"), AccountDialogLook::successGreen());
}
