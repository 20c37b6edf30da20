/*
 * Wires and lays out widgets the caller has already made; the layout, installed on the dialog,
 * makes them its children.
 */
#include "platform/ui/overlays/dialog_frame.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

void layOutDialogFrame(QDialog *dialog, QWidget *title, QWidget *body, QPushButton *cancel, QPushButton *confirm)
{
    // A caller that wants Enter on cancel must change the default after this call, as
    // ConfirmDialog does for destructive questions.
    confirm->setDefault(true);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(body);
    layout->addLayout(buttons);
}
