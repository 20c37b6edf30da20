/*
 * Builds the registration form and takes a new account from its checks to the home screen. A press
 * goes through the agreement box, the form's validators, a check of the mailed code and then the
 * registration itself, stopping at the first step that fails. The page's own flag covers that
 * whole run, while the button's busy look follows the session's loading state. After each wait the
 * page and the session are tested again before they are used.
 */
#include "screens/auth/register_screen.h"

#include "platform/async/task_helpers.h"
#include "platform/ui/forms/form_text_field.h"
#include "platform/ui/forms/password_visibility_toggle.h"
#include "platform/ui/forms/primary_button.h"
#include "platform/ui/forms/scrolling_form_column.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/text/text_span_line.h"
#include "screens/auth/agreement_line.h"
#include "screens/auth/otp_field_row.h"
#include "screens/auth/pre_verify_otp.h"
#include "screens/auth/registration_email_policy.h"
#include "screens/auth/sign_in_notice.h"
#include "screens/auth/sign_in_session.h"
#include "screens/auth/signed_in_home.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Measured without outer spaces, just as _register sends it: " a " counts as one character and is
// refused.
std::optional<QString> checkUsername(const QString &text)
{
    if (text.trimmed().size() < 2)
        return QStringLiteral("用户名至少2个字符");
    return std::nullopt;
}

// The rule and its message come from the same policy as the field's label and help text, so all
// four change together.
std::optional<QString> checkRegistrationEmail(const QString &text)
{
    if (!isAllowedRegistrationEmail(text))
        return registrationEmailError();
    return std::nullopt;
}

// Untrimmed, as the password is sent: eight spaces would pass, seven letters would not.
std::optional<QString> checkRegistrationPassword(const QString &text)
{
    if (text.size() < 8)
        return QStringLiteral("密码至少8个字符");
    return std::nullopt;
}

// The gap below the field is part of this helper, so callers must not add their own. The field is
// created without a parent and gets one through the column's layout.
FormTextField *addField(QVBoxLayout *column, const char *name, const QString &label)
{
    auto *field = new FormTextField;
    field->setObjectName(QString::fromLatin1(name));
    field->setLabel(label);
    column->addWidget(field);
    column->addSpacing(16);
    return field;
}

} // namespace

RegisterScreen::RegisterScreen(SignInSession &session, RealtimeConnection &channel, Clock &clock, QWidget *parent)
    : QWidget(parent), _session(&session), _channel(channel), _clock(clock)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new AppBar(QStringLiteral("注册账号"), this);
    layout->addWidget(bar);
    // The form is appended to the layout made above, so the bar has to be added first to stay on
    // top.
    bar->followScrolling(_buildForm(clock));
    connect(&session, &SignInSession::stateChanged, this, &RegisterScreen::_followSession);
    // The session may already be loading when the page is built, and no signal would report that,
    // so the state is read once here.
    _followSession();
}

ScrollingFormColumn *RegisterScreen::_buildForm(Clock &clock)
{
    auto *scroll = new ScrollingFormColumn(QMargins(24, 24, 24, 24), false, this);
    // The cast depends on the constructor having set a QVBoxLayout before calling this method.
    static_cast<QVBoxLayout *>(layout())->addWidget(scroll, 1);
    QVBoxLayout *column = scroll->column();

    _username = addField(column, "username", QStringLiteral("用户名"));
    _username->setHelperText(QStringLiteral("支持中文、英文、数字、标题符号、emoji"));
    _username->setLeadingIcon(QStringLiteral("assets/icons/at.svg"));
    _username->setValidator(checkUsername);
    Navigator::setInitialFocus(_username->lineEdit());

    _email = addField(column, "email", registrationEmailLabel());
    _email->setHelperText(registrationEmailHelp());
    _email->setLeadingIcon(QStringLiteral("assets/icons/mail.svg"));
    _email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    _email->setValidator(checkRegistrationEmail);

    // Needs the e-mail field's line edit, so it comes after that field. Its purpose string differs
    // from those of the login and password-reset pages.
    _codeRow = new OtpFieldRow(_email->lineEdit(), QStringLiteral("register"), clock);
    column->addWidget(_codeRow);
    column->addSpacing(16);

    _password = addField(column, "password", QStringLiteral("密码"));
    _password->setLeadingIcon(QStringLiteral("assets/icons/lock.svg"));
    _password->setValidator(checkRegistrationPassword);
    _passwordToggle = new PasswordVisibilityToggle(_password->lineEdit());

    _confirmation = addField(column, "confirmPassword", QStringLiteral("确认密码"));
    _confirmation->setLeadingIcon(QStringLiteral("assets/icons/lock.svg"));
    // This field has no visibility toggle, so its text is hidden by setting the echo mode
    // directly.
    _confirmation->lineEdit()->setEchoMode(QLineEdit::Password);
    _confirmation->setValidator([this](const QString &text) -> std::optional<QString> {
        // Looks at the password field each time it runs, not at a copy, so a password changed
        // later is caught by the next validation.
        if (text != _password->text())
            return QStringLiteral("密码不一致");
        return std::nullopt;
    });

    _buildAgreement(column);
    column->addSpacing(24);

    _button = new PrimaryButton(QStringLiteral("注册"));
    _button->setRingDiameter(20);
    // Matches the agreement box, which starts unticked. _register tests the box itself and does
    // not rely on this look.
    _button->setFaded(true);
    column->addWidget(_button);
    connect(_button, &QAbstractButton::clicked, this,
            [this] { startDetached(_register(), QStringLiteral("RegisterScreen")); });

    // Added from top to bottom as they stand on the page; the agreement box is not part of the
    // group and is tested in _register.
    for (FormTextField *field : {_username, _email, _codeRow->codeField(), _password, _confirmation})
        _form.add(field);
    _form.submitOnEnter(_button);
    return scroll;
}

void RegisterScreen::_buildAgreement(QVBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    _agreed = new QCheckBox;
    _agreed->setObjectName(QStringLiteral("agreement"));
    _agreed->setCursor(Qt::PointingHandCursor);
    // Given its parent by the row, after the box: Tab reaches the box before the links beside it.
    _agreementLine = makeAgreementLine(QStringLiteral("我已阅读并同意"), true, 13, nullptr);
    row->addWidget(_agreed);
    row->addWidget(_agreementLine, 0);
    row->addStretch();
    column->addLayout(row);
    // Clicking the plain words ticks the box, as with an ordinary check box label; the two titles
    // have their own signal and open their pages.
    connect(_agreementLine, &TextSpanLine::textClicked, _agreed, &QCheckBox::toggle);
    // The button is created after this method returns; that works because the handler reads
    // _button only when the box is toggled.
    connect(_agreed, &QCheckBox::toggled, this, [this](bool agreed) { _button->setFaded(!agreed); });
}

// The button is busy exactly while the session's registration call runs.
void RegisterScreen::_followSession()
{
    if (_session)
        _button->setBusy(_session->isLoading());
}

// The agreement is tested before the form, so an unticked box gives its notice and the fields are
// not validated yet.
QCoro::Task<> RegisterScreen::_register()
{
    if (_submitting)
        co_return;
    if (!_agreed->isChecked()) {
        showSignInNotice(this, SignInNotice::missing, QStringLiteral("请先同意用户协议和隐私政策"));
        co_return;
    }
    if (!_form.validate())
        co_return;

    // One submission at a time: a second press while the code is being
    // checked would otherwise verify and register twice.
    _submitting = true;
    QPointer<RegisterScreen> self(this);
    // Clears the flag on every way out: each early co_return, the normal end and an exception. It
    // refers to self, which must be declared before it so that it is destroyed after it.
    struct Release {
        QPointer<RegisterScreen> &page;
        ~Release()
        {
            if (page)
                page->_submitting = false;
        }
    } release{self};

    // Address and code are copied once, so the check and the registration use the same pair even
    // if the fields are edited during the wait.
    const QString email = _email->text().trimmed();
    const QString code = _codeRow->code().trimmed();
    QCoro::Task<bool> verifying = preVerifyOtp(this, code, email);
    const bool verified = co_await std::move(verifying);
    // No notice is needed for a failed check, because preVerifyOtp has already shown one.
    if (!verified || !self || !_session)
        co_return;

    // Password and user name are read from the fields only now, which is why the page must be
    // known to exist by this point. The password goes out untrimmed, the user name trimmed.
    QCoro::Task<bool> registering =
        _session->registerAccount(email, code, _password->text(), _username->text().trimmed());
    const bool registered = co_await std::move(registering);
    if (!self || !_session)
        co_return;
    // A registration signs the new account in: it goes home as a sign-in does.
    if (registered) {
        // The result is not used: the flag is cleared by Release whether or not the home screen
        // opened.
        auto opening = SignedInHome::open(this, *_session, _channel, _clock);
        co_await std::move(opening);
    } else if (const std::optional<QString> error = _session->error(); error && !error->isEmpty()) {
        // Shown only when the session left a message that is not empty.
        showSignInNotice(this, SignInNotice::refused, *error);
    }
}
