/*
 * Puts a code field and its send button side by side and checks what is typed. The button reads
 * the address from a line edit the page supplies, and its sent signal moves the focus into the
 * code field.
 */
#include "screens/auth/otp_field_row.h"

#include "platform/ui/forms/form_text_field.h"
#include "screens/auth/otp_send_button.h"

#include <QHBoxLayout>
#include <QLineEdit>

namespace {
constexpr int codeLength = 6;

// Compares with '0' to '9' because QChar::isDigit would also accept digits of other scripts, such
// as full-width ones.
bool isSixDigits(const QString &text)
{
    if (text.size() != codeLength)
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}
} // namespace

// Blank input gets its own message before the digits are counted: "  " asks for a code, "12345"
// asks for six digits.
std::optional<QString> validateOtpCode(const QString &text)
{
    const QString code = text.trimmed();
    if (code.isEmpty())
        return QStringLiteral("请输入验证码");
    if (!isSixDigits(code))
        return QStringLiteral("请输入 6 位数字");
    return std::nullopt;
}

OtpFieldRow::OtpFieldRow(QLineEdit *email, const QString &purpose, Clock &clock, QWidget *parent)
    : QWidget(parent), _code(new FormTextField(this)), _send(new OtpSendButton(email, purpose, clock, this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(_code, 1);
    layout->addWidget(_send, 0, Qt::AlignTop);

    _code->setObjectName(QStringLiteral("otpCode"));
    _code->setHint(QStringLiteral("邮箱验证码"));
    _code->setLeadingIcon(QStringLiteral("assets/icons/key.svg"));
    // Spaces use up this limit too: pasting " 123456" keeps " 12345", which trims to five digits
    // and is refused.
    _code->lineEdit()->setMaxLength(codeLength);
    _code->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    _code->setValidator(validateOtpCode);
    // Level with the code's input box, whatever shows below it.
    _send->setFixedHeight(_code->lineEdit()->sizeHint().height());
    // The code is what the user types next.
    connect(_send, &OtpSendButton::sent, _code->lineEdit(),
            [this] { _code->lineEdit()->setFocus(Qt::OtherFocusReason); });
}

// Returns the text as typed; callers trim it, as the validator does.
QString OtpFieldRow::code() const
{
    return _code->text();
}
