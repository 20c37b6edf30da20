#pragma once

#include "platform/async/clock.h"

#include <QString>
#include <QWidget>

#include <optional>

class FormTextField;
class OtpSendButton;
class QLineEdit;

// The check of a one-time code, on the trimmed text: six decimal digits.
std::optional<QString> validateOtpCode(const QString &text);

// The code field with its send button beside it. The page owns the e-mail
// field the button reads and adds the code field to its form.
class OtpFieldRow : public QWidget {
    Q_OBJECT
public:
    OtpFieldRow(QLineEdit *email, const QString &purpose, Clock &clock = Clock::system(), QWidget *parent = nullptr);

    FormTextField *codeField() const { return _code; }
    OtpSendButton *sendButton() const { return _send; }
    QString code() const;

private:
    FormTextField *_code;
    OtpSendButton *_send;
};
