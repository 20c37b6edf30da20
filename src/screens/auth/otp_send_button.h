#pragma once

#include "platform/async/clock.h"
#include "platform/ui/forms/text_button.h"

#include <QPointer>

#include <qcorotask.h>

class QLineEdit;

// Asks the server to mail a one-time code to the address in the page's
// e-mail field, then blocks itself for 60 seconds. The cool-down lives in
// this button: a page opened anew starts with a ready button.
class OtpSendButton : public TextButton {
    Q_OBJECT
public:
    static constexpr int coolDownSeconds = 60;

    OtpSendButton(QLineEdit *email, const QString &purpose, Clock &clock = Clock::system(), QWidget *parent = nullptr);
    ~OtpSendButton() override;

    int secondsLeft() const { return _secondsLeft; }
    bool isSending() const { return _sending; }

Q_SIGNALS:
    // The server has mailed the code.
    void sent();

private:
    QString _email() const;
    bool _isCooling() const { return _secondsLeft > 0; }
    bool _busy() const { return _sending || _isCooling(); }

    QCoro::Task<> _send();
    void _startCountdown();
    void _tick();
    void _setSending(bool sending);
    void _refresh();

    QPointer<QLineEdit> _emailField;
    QString _purpose;
    Clock &_clock;
    TimerHandle _timer;
    int _secondsLeft = 0;
    bool _sending = false;
};
