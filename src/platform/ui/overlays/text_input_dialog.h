#pragma once

#include <QDialog>

#include <optional>

#include <qcorotask.h>

class QLineEdit;
class QPushButton;

struct TextInputOptions {
    QString title{};
    QString placeholder{};
    QString initialText{};
    QString confirmText{};
    QString cancelText{};
    int maxLength = 0;       // 0: no limit
    bool allowEmpty = false; // when false, confirming needs non-blank text
};

// A modal dialog that asks for one line of text.
class TextInputDialog : public QDialog {
    Q_OBJECT
public:
    TextInputDialog(const TextInputOptions &options, QWidget *parent);

    QLineEdit *field() const { return _field; }
    QPushButton *confirmButton() const { return _confirm; }
    QPushButton *cancelButton() const { return _cancel; }

    // The text as typed when confirmed; nothing when cancelled or closed.
    static QCoro::Task<std::optional<QString>> ask(QWidget *parent, const TextInputOptions &options);

private:
    void updateConfirm();

    bool _allowEmpty;
    QLineEdit *_field;
    QPushButton *_confirm;
    QPushButton *_cancel;
};
