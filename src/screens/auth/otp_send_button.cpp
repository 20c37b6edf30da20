/*
 * Requests a mailed code and holds the button back while the request runs and during the cool-down
 * after it. Two values, the sending flag and the seconds left, decide the label and whether the
 * button is enabled; each change to them is followed by a refresh. The countdown runs on the
 * injected clock, one second at a time.
 */
#include "screens/auth/otp_send_button.h"

#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "screens/auth/sign_in_notice.h"
#include "services/api/auth/auth_service.h"

#include <QLineEdit>

using namespace std::chrono_literals;

OtpSendButton::OtpSendButton(QLineEdit *email, const QString &purpose, Clock &clock, QWidget *parent)
    : TextButton(QString(), parent), _emailField(email), _purpose(purpose), _clock(clock)
{
    setObjectName(QStringLiteral("otpSendButton"));
    setTextStyle(13, QFont::DemiBold);
    setMinimumButtonSize({96, 40});
    connect(this, &QAbstractButton::clicked, this, [this] { startDetached(_send(), QStringLiteral("OtpSendButton")); });
    _refresh();
}

OtpSendButton::~OtpSendButton()
{
    // A pending tick would call into this button, so it is cancelled before the members are
    // destroyed.
    _timer.cancel();
}

QString OtpSendButton::_email() const
{
    // A line edit that has been destroyed reads as an empty address, which _send refuses with a
    // notice.
    return _emailField ? _emailField->text().trimmed() : QString();
}

QCoro::Task<> OtpSendButton::_send()
{
    if (_busy())
        co_return;
    const QString email = _email();
    if (email.isEmpty() || !email.contains(QLatin1Char('@'))) {
        showSignInNotice(this, SignInNotice::missing, QStringLiteral("请先填写有效邮箱"));
        co_return;
    }
    _setSending(true);
    QPointer<OtpSendButton> self(this);
    try {
        QCoro::Task<RawApiResponse> sending = AuthService::instance().sendOtp(email, _purpose);
        const RawApiResponse response = co_await std::move(sending);
        if (!self)
            co_return;
        if (response.success) {
            // The sending flag is still set here, so the label goes on saying that the code is
            // being sent; the seconds appear once the flag is cleared at the end.
            _startCountdown();
            showSignInNotice(this, SignInNotice::done, QStringLiteral("验证码已发送，请查收邮件"));
            Q_EMIT sent();
        } else {
            // 429 is the HTTP status for too many requests, so the button cools down as after a
            // success. Other refusals leave it ready for another try.
            if (response.statusCode == 429)
                _startCountdown();
            const QString message = response.message.value_or(QString());
            showSignInNotice(this, SignInNotice::refused,
                             message.isEmpty() ? QStringLiteral("发送失败，请稍后重试") : message);
        }
    } catch (...) {
        if (self)
            showSignInNotice(this, SignInNotice::refused, QStringLiteral("网络错误: ") + currentExceptionText());
    }
    if (self)
        _setSending(false);
}

// The old timer is cancelled before a new one starts, so two chains cannot count down together.
// The label starts at 60, shows 59 after the first tick and is ready again after the sixtieth.
void OtpSendButton::_startCountdown()
{
    _secondsLeft = coolDownSeconds;
    _refresh();
    _timer.cancel();
    _timer = _clock.singleShot(1s, this, [this] { _tick(); });
}

// A chain of one-second timers on the injected clock stands in for a periodic
// timer; each starts the next while seconds remain.
void OtpSendButton::_tick()
{
    _secondsLeft -= 1;
    _refresh();
    if (_secondsLeft > 0)
        _timer = _clock.singleShot(1s, this, [this] { _tick(); });
}

void OtpSendButton::_setSending(bool sending)
{
    _sending = sending;
    _refresh();
}

// Sending takes precedence over the countdown in the label, and either one disables the button.
void OtpSendButton::_refresh()
{
    if (_sending)
        setText(QStringLiteral("发送中..."));
    else if (_secondsLeft < 1)
        setText(QStringLiteral("获取验证码"));
    else
        setText(QString::number(_secondsLeft) + QStringLiteral("s 后重发"));
    setEnabled(!_busy());
    // The texts differ in width, so the layout has to ask for the size again.
    updateGeometry();
    update();
}
