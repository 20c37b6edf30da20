/*
 * Builds a modal question with two buttons and turns its outcome into an awaitable bool. The
 * buttons end the dialog through accept or reject, and ask translates the finished signal that
 * follows into the answer.
 */
#include "platform/ui/confirm_dialog.h"

#include "platform/async/task_helpers.h"
#include "platform/ui/plain_label.h"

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
    // Enter confirms, also for a destructive question, unless the focus is on the cancel button.
    _confirm->setDefault(true);
    connect(_confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(_cancel);
    buttons->addWidget(_confirm);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addLayout(buttons);
    // A hidden label takes no room in the layout, so a question without a title or message leaves
    // no gap.
    title->setVisible(!options.title.isEmpty());
    message->setVisible(!options.message.isEmpty());
}

QCoro::Task<bool> ConfirmDialog::ask(QWidget *parent, const ConfirmOptions &options)
{
    auto *dialog = new ConfirmDialog(options, parent);
    // The dialog deletes itself once closed; nobody else has to free it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    Pending<bool> answer;
    // Escape and the window's close button end in reject, so they answer false like the cancel
    // button.
    connect(dialog, &QDialog::finished, dialog, [answer](int code) mutable { answer.complete(code == QDialog::Accepted); });
    // open() returns at once, with no nested event loop as exec() would run. The options are read
    // before that, so the reference need not outlive the call.
    dialog->open();
    return answer.wait();
}
