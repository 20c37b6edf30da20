/*
 * Asks for a line of text in a modal dialog and hands the result to a coroutine. ask() opens a
 * dialog that deletes itself on closing, and either its finished signal or its destruction
 * completes the pending answer. Meanwhile the confirm button follows the field's text.
 */
#include "platform/ui/overlays/text_input_dialog.h"

#include "platform/ui/overlays/dialog_answer.h"
#include "platform/ui/overlays/dialog_frame.h"

#include "platform/async/task_helpers.h"
#include "platform/ui/text/plain_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TextInputDialog::TextInputDialog(const TextInputOptions &options, QWidget *parent)
    : QDialog(parent), _allowEmpty(options.allowEmpty), _field(new QLineEdit(options.initialText, this)),
      _confirm(new QPushButton(options.confirmText, this)), _cancel(new QPushButton(options.cancelText, this))
{
    setWindowTitle(options.title);
    setModal(true);
    auto *title = new PlainLabel(options.title, this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    setFontStyle(title, 17, QFont::Bold);
    title->setVisible(!options.title.isEmpty());
    _field->setPlaceholderText(options.placeholder);
    if (options.maxLength > 0)
        _field->setMaxLength(options.maxLength);
    connect(_field, &QLineEdit::textChanged, this, &TextInputDialog::updateConfirm);
    // The initial text was set before the connection existed, so the button's first state is
    // computed by hand.
    updateConfirm();
    layOutDialogFrame(this, title, _field, _cancel, _confirm);
}

void TextInputDialog::updateConfirm()
{
    // Trimming serves this test alone: three spaces keep the button disabled, but " a " is
    // returned with its spaces.
    _confirm->setEnabled(_allowEmpty || !_field->text().trimmed().isEmpty());
}

QCoro::Task<std::optional<QString>> TextInputDialog::ask(QWidget *parent, const TextInputOptions &options)
{
    auto *dialog = new TextInputDialog(options, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    Pending<std::optional<QString>> answer;
    connect(dialog, &QDialog::finished, dialog, [answer, dialog](int code) mutable {
        answer.complete(code == QDialog::Accepted ? std::optional<QString>(dialog->field()->text()) : std::nullopt);
    });
    // A parent can delete the dialog without finished being emitted; the waiting caller then gets
    // an empty answer.
    answerWhenDestroyed(dialog, answer, std::optional<QString>());
    // Returns at once, unlike exec(), so no nested event loop runs.
    dialog->open();
    return answer.wait();
}
