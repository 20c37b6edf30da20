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
    if (options.destructive)
        _confirm->setObjectName(QStringLiteral("destructiveButton"));
    layOutDialogFrame(this, title, message, _cancel, _confirm);
    title->setVisible(!options.title.isEmpty());
    message->setVisible(!options.message.isEmpty());
}

QCoro::Task<bool> ConfirmDialog::ask(QWidget *parent, const ConfirmOptions &options)
{
    return askAccepted(new ConfirmDialog(options, parent));
}
