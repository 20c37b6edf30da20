#pragma once

#include <QDialog>

#include <qcorotask.h>

class QPushButton;

struct ConfirmOptions {
    QString title{};
    QString message{};
    QString confirmText{};
    QString cancelText{};
    bool destructive = false; // the confirming action deletes or ends something: cancel is the default
};

// A modal question with two answers. The message is shown as plain text, so
// names typed by other users never turn into markup.
class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(const ConfirmOptions &options, QWidget *parent);

    QPushButton *confirmButton() const { return _confirm; }
    QPushButton *cancelButton() const { return _cancel; }

    // Opens the dialog without blocking; true when the user confirmed, false
    // when the user cancelled or closed it.
    static QCoro::Task<bool> ask(QWidget *parent, const ConfirmOptions &options);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void makeCancelTheDefault();

    QPushButton *_confirm;
    QPushButton *_cancel;
    bool _cancelFirst = false;
};
