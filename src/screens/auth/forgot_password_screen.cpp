/*
 * Lays out a scrolling form under an app bar and sends the address, mailed code and new password
 * to the server in one request. The constructor builds the widgets, the form group checks them,
 * and the button starts a detached coroutine that does the sending. A busy flag admits one request
 * at a time, and a guarded pointer covers the page being deleted while the answer is awaited.
 * Success closes the page; a refusal or an exception leaves it open with a notice.
 */
#include "screens/auth/forgot_password_screen.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/ui/forms/form_text_field.h"
#include "platform/ui/forms/password_visibility_toggle.h"
#include "platform/ui/forms/primary_button.h"
#include "platform/ui/forms/scrolling_form_column.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "screens/auth/otp_field_row.h"
#include "screens/auth/sign_in_notice.h"
#include "services/api/auth/auth_service.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The text is tested untrimmed: a single space is not empty, so it gets the invalid-address
// message. Beyond the @ nothing is checked; "a@" passes and is left to the server.
std::optional<QString> checkEmail(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("请输入邮箱");
    if (!text.contains(QLatin1Char('@')))
        return QStringLiteral("请输入有效的邮箱地址");
    return std::nullopt;
}

// Spaces count towards the length, and _submit sends the password untrimmed as well, so what was
// measured is what is sent.
std::optional<QString> checkNewPassword(const QString &text)
{
    if (text.size() < 8)
        return QStringLiteral("密码至少 8 个字符");
    return std::nullopt;
}

} // namespace

ForgotPasswordScreen::ForgotPasswordScreen(Clock &clock, QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new AppBar(QStringLiteral("忘记密码"), this);
    layout->addWidget(bar);
    // _buildForm appends its column to this widget's layout, so the layout must exist and the bar
    // must already be in it, or the form would land above the bar.
    bar->followScrolling(_buildForm(clock));
}

ScrollingFormColumn *ForgotPasswordScreen::_buildForm(Clock &clock)
{
    auto *scroll = new ScrollingFormColumn(QMargins(24, 24, 24, 24), true, this);
    // The cast relies on the constructor having installed a QVBoxLayout. Stretch 1 gives the form
    // all the height the bar leaves over.
    static_cast<QVBoxLayout *>(layout())->addWidget(scroll, 1);
    QVBoxLayout *column = scroll->column();

    column->addWidget(new SvgIconView(QStringLiteral("assets/icons/lock_reset.svg"), {64, 64}, AppColors::accent()), 0,
                      Qt::AlignHCenter);
    column->addSpacing(16);
    auto *heading = new PlainLabel(QStringLiteral("重置密码"));
    setFontStyle(heading, 28, QFont::Bold);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    column->addSpacing(8);
    auto *explanation = new PlainLabel(QStringLiteral("请输入注册邮箱，获取验证码后设置新密码"));
    setFontStyle(explanation, 14);
    followTheme(explanation, [explanation] { setTextColor(explanation, AppColors::textSecondary()); });
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    column->addSpacing(32);

    _email = new FormTextField;
    _email->setObjectName(QStringLiteral("email"));
    _email->setLabel(QStringLiteral("邮箱"));
    _email->setLeadingIcon(QStringLiteral("assets/icons/mail.svg"));
    _email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    _email->setValidator(checkEmail);
    column->addWidget(_email);
    column->addSpacing(16);

    // The row takes the address from this line edit, so the e-mail field has to be created first.
    // The purpose string is sent along with each request for a code.
    _codeRow = new OtpFieldRow(_email->lineEdit(), QStringLiteral("reset_password"), clock);
    column->addWidget(_codeRow);
    column->addSpacing(16);

    _password = new FormTextField;
    _password->setObjectName(QStringLiteral("newPassword"));
    _password->setLabel(QStringLiteral("新密码"));
    _password->setLeadingIcon(QStringLiteral("assets/icons/lock.svg"));
    _password->setValidator(checkNewPassword);
    _passwordToggle = new PasswordVisibilityToggle(_password->lineEdit());
    column->addWidget(_password);
    column->addSpacing(16);

    _confirmation = new FormTextField;
    _confirmation->setObjectName(QStringLiteral("confirmPassword"));
    _confirmation->setLabel(QStringLiteral("确认新密码"));
    _confirmation->setLeadingIcon(QStringLiteral("assets/icons/lock.svg"));
    // Reads the password field each time it runs, so it compares with the text as it is then. Two
    // empty fields match here; the length check on the password is what refuses them.
    _confirmation->setValidator([this](const QString &text) -> std::optional<QString> {
        if (text != _password->text())
            return QStringLiteral("密码不一致");
        return std::nullopt;
    });
    _confirmationToggle = new PasswordVisibilityToggle(_confirmation->lineEdit());
    column->addWidget(_confirmation);
    column->addSpacing(32);

    _button = new PrimaryButton(QStringLiteral("重置密码"));
    _button->setRingDiameter(20);
    column->addWidget(_button);
    // A click handler cannot wait for a coroutine, so the task is started detached and _submit has
    // to report its own failures.
    connect(_button, &QAbstractButton::clicked, this,
            [this] { startDetached(_submit(), QStringLiteral("ForgotPasswordScreen")); });

    for (FormTextField *field : {_email, _codeRow->codeField(), _password, _confirmation})
        _form.add(field);
    _form.submitOnEnter(_button);
    return scroll;
}

// The busy flag is tested before the form, so a second press or Enter during a request neither
// validates again nor sends again. All field texts are read before the wait, which means later
// edits do not change the request.
QCoro::Task<> ForgotPasswordScreen::_submit()
{
    if (_submitting || !_form.validate())
        co_return;
    _setSubmitting(true);
    // The user can leave the page while the request runs; after each wait, self tells whether the
    // members may still be touched.
    QPointer<ForgotPasswordScreen> self(this);
    try {
        QCoro::Task<RawApiResponse> resetting = AuthService::instance().resetPassword(
            _email->text().trimmed(), _codeRow->code().trimmed(), _password->text());
        const RawApiResponse response = co_await std::move(resetting);
        if (!self)
            co_return;
        if (response.success) {
            showSignInNotice(this, SignInNotice::done, QStringLiteral("密码已重置，请使用新密码登录"));
            // If the pop deletes the page, the test of self after the try block keeps the busy
            // flag from being written to freed memory.
            if (Navigator *navigator = Navigator::of(this))
                navigator->pop();
        } else {
            // A missing message and an empty one are treated alike: both give the fallback text.
            const QString message = response.message.value_or(QString());
            showSignInNotice(this, SignInNotice::refused,
                             message.isEmpty() ? QStringLiteral("重置失败，请检查验证码") : message);
        }
    } catch (...) {
        // A failure that arrives after the page is gone is dropped, since there is nowhere left to
        // show it.
        if (self)
            showSignInNotice(this, SignInNotice::refused, QStringLiteral("网络错误: ") + currentExceptionText());
    }
    if (self)
        _setSubmitting(false);
}

// Flag and button change together: the flag stops _submit from running twice, the button shows the
// user why.
void ForgotPasswordScreen::_setSubmitting(bool submitting)
{
    _submitting = submitting;
    _button->setBusy(submitting);
}
