/*
 * Asks for a join reason in a modal dialog and hands the answer back as an awaitable task. Callers
 * go through ask(), which opens the dialog without blocking and returns at once; the dialog's
 * finished signal completes the task later, and the dialog deletes itself on closing.
 */
#include "screens/community/community_join_dialog.h"

#include "platform/async/task_helpers.h"
#include "platform/ui/forms/plain_paste.h"
#include "platform/ui/overlays/dialog_frame.h"
#include "platform/ui/text/plain_label.h"

#include <QPlainTextEdit>
#include <QPushButton>

CommunityJoinDialog::CommunityJoinDialog(QWidget *parent)
    : QDialog(parent), _field(new PlainTextField(this)), _submit(new QPushButton(QStringLiteral("提交"), this)),
      _cancel(new QPushButton(QStringLiteral("取消"), this))
{
    setObjectName(QStringLiteral("communityJoinDialog"));
    setWindowTitle(QStringLiteral("申请加入"));
    setModal(true);
    auto *title = new PlainLabel(QStringLiteral("申请加入"), this);
    setFontStyle(title, 17, QFont::Bold);
    _field->setPlaceholderText(QStringLiteral("写下你想加入的理由..."));
    _field->setFixedHeight(_field->fontMetrics().lineSpacing() * 3 + 18);
    _field->setMinimumWidth(280);
    layOutDialogFrame(this, title, _field, _cancel, _submit);
}

QCoro::Task<std::optional<QString>> CommunityJoinDialog::ask(QWidget *parent)
{
    auto *dialog = new CommunityJoinDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    Pending<std::optional<QString>> answer;
    QPlainTextEdit *field = dialog->field();
    // Fires on accept and reject alike, while the field still exists: WA_DeleteOnClose deletes
    // through the event loop, after this slot has read the text.
    connect(dialog, &QDialog::finished, dialog, [answer, field](int code) mutable {
        answer.complete(code == QDialog::Accepted ? std::optional<QString>(field->toPlainText()) : std::nullopt);
    });
    dialog->open();
    return answer.wait();
}
