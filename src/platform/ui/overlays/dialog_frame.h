#pragma once

class QDialog;
class QPushButton;
class QWidget;

// The shared frame of the small modal dialogs: title, body, then the cancel
// and confirm buttons on the right. Confirm is the default button and accepts;
// cancel rejects.
void layOutDialogFrame(QDialog *dialog, QWidget *title, QWidget *body, QPushButton *cancel, QPushButton *confirm);
