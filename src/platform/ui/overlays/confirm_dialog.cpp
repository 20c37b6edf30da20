#include "platform/ui/overlays/confirm_dialog.h"

#include "platform/ui/overlays/dialog_answer.h"
#include "platform/ui/overlays/dialog_frame.h"

#include "platform/async/task_helpers.h"
#include "platform/ui/text/plain_label.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

ConfirmDialog::ConfirmDialog(const ConfirmOptions &options, QWidget *parent)
    : QDialog(parent), _confirm(new QPushButton(options.confirmText, this)),
      _cancel(new QPushButton(options.cancelText, this))
{
    setWindowTitle(options.title);
    setModal(true);
    auto *title = new PlainLabel(options.title, this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    setFontStyle(title, 17, QFont::Bold);
    auto *message = new PlainLabel(options.message, this);
    message->setWordWrap(true);
    layOutDialogFrame(this, title, message, _cancel, _confirm);
    setTabOrder(_cancel, _confirm);
    if (options.destructive)
        makeCancelTheDefault();
    title->setVisible(!options.title.isEmpty());
    message->setVisible(!options.message.isEmpty());
}

// What cannot be undone is never one Enter away: cancel takes the focus and Enter.
void ConfirmDialog::makeCancelTheDefault()
{
    _confirm->setObjectName(QStringLiteral("destructiveButton"));
    _confirm->setAutoDefault(false);
    _cancel->setDefault(true);
    _cancelFirst = true;
}

// The keyboard starts on the default button: Enter and Space answer as it says, Tab goes on from it.
void ConfirmDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Again once the window is active: showing hands the focus along the chain on its own.
    const auto focusDefault = [this] { (_cancelFirst ? _cancel : _confirm)->setFocus(Qt::OtherFocusReason); };
    focusDefault();
    QMetaObject::invokeMethod(this, focusDefault, Qt::QueuedConnection);
}

QCoro::Task<bool> ConfirmDialog::ask(QWidget *parent, const ConfirmOptions &options)
{
    return askAccepted(new ConfirmDialog(options, parent));
}
