/*
 * Shows the login form and carries a sign-in through to the home screen. Session changes and edits
 * of the address both lead to one method that shows or hides the code row. A press on the button
 * validates the form, asks the session to log in and, on success, opens the home screen while the
 * button stays busy. The coroutines guard against the page and the session being destroyed during
 * a wait. The first time the page shows, it also reports what the session left behind.
 */
#include "screens/auth/login_screen.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/ui/forms/form_text_field.h"
#include "platform/ui/forms/password_visibility_toggle.h"
#include "platform/ui/forms/primary_button.h"
#include "platform/ui/forms/scrolling_form_column.h"
#include "platform/ui/forms/text_button.h"
#include "platform/ui/motion/fade_in.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/text/text_span_line.h"
#include "platform/ui/theme/theme_follower.h"
#include "routes/app_routes.h"
#include "screens/auth/agreement_line.h"
#include "screens/auth/otp_field_row.h"
#include "screens/auth/realtime_connection.h"
#include "screens/auth/register_screen.h"
#include "screens/auth/sign_in_notice.h"
#include "screens/auth/sign_in_session.h"
#include "screens/auth/signed_in_home.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int fadeMs = 200;

// Only a blank address is refused, so "  " fails but "abc" passes: whether the address is known is
// for the server to say.
std::optional<QString> checkLoginEmail(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("请输入邮箱");
    return std::nullopt;
}

// No minimum length applies here, unlike on the registration page, and spaces count, so a password
// of one character is still sent.
std::optional<QString> checkLoginPassword(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("请输入密码");
    return std::nullopt;
}

QLabel *makeLogo()
{
    auto *logo = new PlainLabel(QStringLiteral("K"));
    logo->setObjectName(QStringLiteral("loginLogo"));
    logo->setFixedSize(56, 56);
    logo->setAlignment(Qt::AlignCenter);
    setFontStyle(logo, 28, QFont::Black);
    // The selector matches the object name set above; if one is renamed without the other, the
    // logo loses its background and colour. The accent colour is read once, when the logo is
    // built.
    logo->setStyleSheet(QStringLiteral("QLabel#loginLogo { background: %1; color: #ffffff; border-radius: 14px; }")
                            .arg(AppColors::accent().name()));
    return logo;
}

} // namespace

LoginScreen::LoginScreen(SignInSession &session, RealtimeConnection &channel, Clock &clock, QWidget *parent)
    : QWidget(parent), _session(&session), _channel(channel), _clock(clock)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new ScrollingFormColumn(QMargins(32, 24, 32, 24), true, this);
    layout->addWidget(scroll);
    _buildHeader(scroll->column());
    _buildFields(scroll->column(), clock);
    _buildFooter(scroll->column());

    // Set directly and before the signals are connected, so a row needed from the start appears
    // without a fade. Both fields must have been built by now.
    _codeRow->setVisible(session.requiresEmailCodeFor(_email->text()));
    connect(&session, &SignInSession::stateChanged, this, &LoginScreen::_followSession);
    // The demand for a code belongs to one address, so typing can change the answer just as a new
    // session state can.
    connect(_email->lineEdit(), &QLineEdit::textChanged, this, &LoginScreen::_followSession);
}

void LoginScreen::_buildHeader(QVBoxLayout *column)
{
    column->addWidget(makeLogo(), 0, Qt::AlignHCenter);
    column->addSpacing(24);
    auto *title = new PlainLabel(QStringLiteral("登录 KarVo"));
    setFontStyle(title, 24, QFont::ExtraBold);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(32);
}

void LoginScreen::_buildFields(QVBoxLayout *column, Clock &clock)
{
    _email = new FormTextField;
    _email->setObjectName(QStringLiteral("email"));
    _email->setHint(QStringLiteral("邮箱"));
    _email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    _email->setValidator(checkLoginEmail);
    Navigator::setInitialFocus(_email->lineEdit());
    column->addWidget(_email);
    column->addSpacing(16);

    _password = new FormTextField;
    _password->setObjectName(QStringLiteral("password"));
    _password->setHint(QStringLiteral("密码"));
    _password->setValidator(checkLoginPassword);
    _passwordToggle = new PasswordVisibilityToggle(_password->lineEdit());
    column->addWidget(_password);

    _codeRow = new OtpFieldRow(_email->lineEdit(), QStringLiteral("login"), clock);
    // The gap of 16 above the code belongs to the row itself, so it disappears when the row is
    // hidden; spacing added to the column would stay behind.
    _codeRow->setContentsMargins(0, 16, 0, 0);
    column->addWidget(_codeRow);

    _forgot = new TextButton(QStringLiteral("忘记密码？"));
    _forgot->setTextStyle(14, QFont::Normal);
    column->addWidget(_forgot, 0, Qt::AlignRight);
    connect(_forgot, &QAbstractButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pushNamed(AppRoutes::forgotPassword);
    });
    column->addSpacing(8);

    _button = new PrimaryButton(QStringLiteral("登录"));
    _button->setRingDiameter(22);
    column->addWidget(_button);
    connect(_button, &QAbstractButton::clicked, this,
            [this] { startDetached(_login(), QStringLiteral("LoginScreen")); });
    // The fields are added in the order in which they stand on the page.
    for (FormTextField *field : {_email, _password, _codeRow->codeField()})
        _form.add(field);
    _form.submitOnEnter(_button);
}

void LoginScreen::_buildFooter(QVBoxLayout *column)
{
    column->addSpacing(16);
    _agreementLine = makeAgreementLine(QStringLiteral("登录即表示您同意我们的"), false, 12, this);
    column->addWidget(_agreementLine);
    column->addSpacing(16);

    auto *registerRow = new QHBoxLayout;
    registerRow->setSpacing(0);
    registerRow->addStretch();
    auto *question = new PlainLabel(QStringLiteral("还没有账号？"));
    setFontStyle(question, 14);
    registerRow->addWidget(question);
    _register = new TextButton(QStringLiteral("注册"));
    _register->setTextStyle(14, QFont::DemiBold);
    registerRow->addWidget(_register);
    registerRow->addStretch();
    column->addLayout(registerRow);
    connect(_register, &QAbstractButton::clicked, this, &LoginScreen::_openRegistration);

    column->addSpacing(16);
    auto *version = new PlainLabel(QStringLiteral("v1.0.1 (3)"));
    version->setObjectName(QStringLiteral("versionLine"));
    setFontStyle(version, 10);
    followTheme(version, [version] { setTextColor(version, AppColors::textTertiary()); });
    version->setAlignment(Qt::AlignCenter);
    column->addWidget(version);
}

// A session that ended without the user asking (it expired, the account was
// disabled) left its message and its address: the page says it once, as it
// first shows, with that address filled in.
void LoginScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The exchange comes first, so the first show uses up the only chance even when the session is
    // gone or still loading; later shows return here.
    if (std::exchange(_shownBefore, true) || !_session || _session->isLoading())
        return;
    // An address the user has already typed is kept. Setting the text also fires textChanged, so
    // the code row is brought up to date by the same step.
    if (const std::optional<QString> address = _session->expiredAccountEmail(); address && _email->text().isEmpty())
        _email->setText(*address);
    if (const std::optional<QString> message = _session->error())
        showSignInNotice(this, SignInNotice::refused, *message);
}

// The code row follows the session's demand for an e-mail code, shown only
// while the address it was asked for is typed.
void LoginScreen::_followSession()
{
    const bool shown = _session && _session->requiresEmailCodeFor(_email->text());
    // isHidden tells whether this row itself was hidden, whereas isVisible would also be false
    // while the whole page is not showing. Without this early return, each keystroke would start
    // the fade again.
    if (shown == !_codeRow->isHidden())
        return;
    _codeRow->setVisible(shown);
    if (shown)
        fadeIn(_codeRow, fadeMs);
}

void LoginScreen::_openRegistration()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !_session)
        return;
    // The page builder captures these plain pointers instead of this, so it does not depend on the
    // login page still existing. Session, channel and clock must all outlive the route.
    SignInSession *session = _session.data();
    RealtimeConnection *channel = &_channel;
    Clock *clock = &_clock;
    navigator->push(std::make_unique<PageRoute>(RouteSettings{AppRoutes::registration}, [session, channel, clock] {
        return static_cast<QWidget *>(new RegisterScreen(*session, *channel, *clock));
    }));
}

// The tests before _setBusy return without touching the button. From there on the button stays
// busy until the login is refused, throws, or the attempt to open the home screen has ended.
QCoro::Task<> LoginScreen::_login()
{
    if (_busy || !_form.validate() || !_session)
        co_return;
    // Decided once, before the wait, from the address as typed. A code left over from another
    // address is not sent: the session then gets nullopt even if the hidden field still holds six
    // digits.
    const bool codeRequired = _session->requiresEmailCodeFor(_email->text());
    const QString code = _codeRow->code().trimmed();
    if (codeRequired && code.isEmpty()) {
        showSignInNotice(this, SignInNotice::missing, QStringLiteral("请输入邮箱验证码"));
        co_return;
    }
    _setBusy(true);
    QPointer<LoginScreen> self(this);
    try {
        // The address is trimmed but the password is not, since spaces can be part of it. The
        // session is read through the guarded pointer, which is tested again after the wait.
        QCoro::Task<bool> signingIn = _session->login(_email->text().trimmed(), _password->text(),
                                                      codeRequired ? std::optional<QString>(code) : std::nullopt);
        const bool signedIn = co_await std::move(signingIn);
        if (!self || !_session)
            co_return;
        if (signedIn) {
            // Awaited here, so the button is not released while the home screen is still being
            // opened.
            co_await _signIn();
        } else if (const std::optional<QString> error = _session->error(); error && !error->isEmpty()) {
            // A refusal without a message, or with an empty one, shows no notice; the button
            // simply becomes ready again.
            showSignInNotice(this, SignInNotice::refused, *error);
        }
    } catch (...) {
        // The button is released before the exception goes on to whoever started the task;
        // otherwise the page, if it is still there, could not be used for another try.
        if (self)
            _setBusy(false);
        throw;
    }
    if (self)
        _setBusy(false);
}

// After a successful sign-in: fresh home data for the new user, and the home
// screen only once the real-time channel is up.
QCoro::Task<> LoginScreen::_signIn()
{
    // Opening the home screen can take this page away, so self is tested before the button is
    // touched.
    QPointer<LoginScreen> self(this);
    const bool opened = co_await SignedInHome::open(this, *_session, _channel, _clock);
    if (self && !opened)
        _setBusy(false);
}

// The flag is what _login tests; the button only mirrors it, so the two must be changed here
// together.
void LoginScreen::_setBusy(bool busy)
{
    _busy = busy;
    _button->setBusy(busy);
}
