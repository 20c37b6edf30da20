/*
 * Turns modal dialogs into answers that can be awaited. Both static functions create a dialog that
 * deletes itself on close, tie its finished signal and its destruction to one pending answer, and
 * only then open it. In a list of choices the clicked button stores its text before closing, and
 * the finished handler reads it back; closing in another way leaves it unset, which is the empty
 * answer.
 */
#include "platform/ui/overlays/choice_dialog.h"

#include "platform/async/task_helpers.h"
#include "platform/ui/overlays/dialog_answer.h"
#include "platform/ui/text/plain_label.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

PlainLabel *titleLabel(const QString &title, QWidget *parent)
{
    auto *label = new PlainLabel(title, parent);
    label->setObjectName(QStringLiteral("dialogTitle"));
    setFontStyle(label, 17, QFont::Bold);
    return label;
}

} // namespace

ChoiceDialog::ChoiceDialog(const QString &title, const QStringList &choices, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 20, 8, 12);
    column->setSpacing(0);
    auto *heading = titleLabel(title, this);
    heading->setContentsMargins(16, 0, 16, 8);
    column->addWidget(heading);
    for (const QString &choice : choices) {
        auto *button = new QPushButton(choice, this);
        button->setObjectName(QStringLiteral("choiceOption"));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px 16px; font-size: 15px;"
                                             " border: none; }"));
        // The text is stored before accept(), because accept() emits finished and choose() reads
        // chosen() in that handler; in the other order a choice would be answered as nothing.
        connect(button, &QPushButton::clicked, this, [this, choice] {
            _chosen = choice;
            accept();
        });
        column->addWidget(button);
        _buttons.append(button);
    }
}

QCoro::Task<std::optional<QString>> ChoiceDialog::choose(QWidget *parent, const QString &title,
                                                         const QStringList &choices)
{
    auto *dialog = new ChoiceDialog(title, choices, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    Pending<std::optional<QString>> answer;
    // The result code is not needed, since a rejected dialog has no chosen text. The dialog can
    // still be read here: delete-on-close destroys it later, from the event loop.
    connect(dialog, &QDialog::finished, dialog, [answer, dialog](int) mutable { answer.complete(dialog->chosen()); });
    // This also fires after a normal close, when finished has already answered, so the first
    // completion has to be the one that counts.
    answerWhenDestroyed(dialog, answer, std::optional<QString>());
    dialog->open();
    return answer.wait();
}

// The dialog is filled before the first suspension, while the arguments passed by reference are
// still alive; nothing after the co_await may read them.
QCoro::Task<> ChoiceDialog::inform(QWidget *parent, const QString &title, const QStringList &lines,
                                   const QString &closeText)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("informDialog"));
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(4);
    column->addWidget(titleLabel(title, dialog));
    column->addSpacing(8);
    for (const QString &line : lines) {
        auto *label = new PlainLabel(line, dialog);
        label->setObjectName(QStringLiteral("informLine"));
        setFontStyle(label, 15);
        column->addWidget(label);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *close = new QPushButton(closeText, dialog);
    close->setObjectName(QStringLiteral("informClose"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(close);
    column->addSpacing(12);
    column->addLayout(buttons);
    Pending<bool> closed;
    // However the dialog ends, the value is true: it carries no meaning and only ends the wait.
    connect(dialog, &QDialog::finished, dialog, [closed](int) mutable { closed.complete(true); });
    answerWhenDestroyed(dialog, closed, true);
    dialog->open();
    auto waiting = closed.wait();
    co_await std::move(waiting);
}
