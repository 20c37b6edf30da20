/*
 * Checks which addresses may register, then drives the registration page with a scripted session
 * and channel, while the code verification goes over HTTP to the fake backend. A press passes
 * through several gates in order: the agreement, the field checks, the verified code, the
 * registration and finally the channel. The tests stop it at each of these gates and see that
 * nothing further on was reached. The remaining cases cover the keyboard path and the look of the
 * bar above the scrolling form.
 */
#include "platform/ui/forms/form_text_field.h"
#include "platform/ui/forms/primary_button.h"
#include "platform/ui/forms/scrolling_form_column.h"
#include "platform/ui/navigation/app_bar.h"
#include "platform/ui/text/text_span_line.h"
#include "screens/auth/otp_field_row.h"
#include "screens/auth/register_screen.h"
#include "screens/auth/registration_email_policy.h"
#include "screens/auth/sign_in_notice.h"
#include "screens/auth/signed_in_home.h"
#include "scripted_session.h"
#include "sign_in_fixture.h"
#include "support/tab_walk.h"
#include "support/window_input.h"

#include <QCheckBox>
#include <QScrollBar>
#include <QTest>

namespace {

// The domain must match as a whole, so a subdomain in front of an allowed domain or a suffix after
// it is refused, and so are a second at sign and an empty name. Case and outer blanks make no
// difference.
TEST(RegistrationEmailTest, OnlyOneAtAndAnAllowedDomainExactly)
{
    struct Case {
        const char *text;
        bool allowed;
    };
    const Case cases[] = {
        {"name@163.com", true},
        {"  NAME@163.COM ", true},
        {"a@126.com", true},
        {"a@yeah.net", true},
        {"a@b@163.com", false},
        {"@163.com", false},
        {"a@mail.163.com", false},
        {"a@163.com.cn", false},
        {"a@qq.com", false},
        {"a163.com", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isAllowedRegistrationEmail(QString::fromUtf8(c.text)), c.allowed) << c.text;
    EXPECT_EQ(registrationEmailLabel(), QStringLiteral("网易邮箱"));
    EXPECT_EQ(registrationEmailHelp(), QStringLiteral("仅支持 @163.com、@126.com、@yeah.net 注册"));
    EXPECT_EQ(registrationEmailError(), QStringLiteral("目前仅支持 网易 邮箱体系注册"));
}

class RegisterScreenTest : public SignInFixture {
protected:
    void SetUp() override
    {
        SignInFixture::SetUp();
        pages = [this](const QString &name) -> QWidget * {
            return name == QStringLiteral("/register") ? new RegisterScreen(session, channel, clock) : nullptr;
        };
        // Puts the login route beneath the registration page, as when a user comes from there. A
        // later depth of 1 then shows that home replaced both.
        screen = open<RegisterScreen>(QStringLiteral("/login"), QStringLiteral("/register"));
        ASSERT_NE(screen, nullptr);
    }

    void fill(const QString &username, const QString &email, const QString &code, const QString &password,
              const QString &confirmation)
    {
        screen->usernameField()->setText(username);
        screen->emailField()->setText(email);
        screen->codeRow()->codeField()->setText(code);
        screen->passwordField()->setText(password);
        screen->confirmationField()->setText(confirmation);
    }
    // Valid input at its edges: the name has exactly two characters once trimmed, and the password
    // is eight spaces, which reach the minimum length only if they are left untrimmed.
    void fillValid()
    {
        fill(QStringLiteral(" 小明 "), QStringLiteral(" Ming@163.com "), QStringLiteral("123456"),
             QStringLiteral("        "), QStringLiteral("        "));
    }
    void press() { QTest::mouseClick(screen->registerButton(), Qt::LeftButton); }

    ScriptedSession session;
    ScriptedChannel channel;
    QPointer<RegisterScreen> screen;
};

TEST_F(RegisterScreenTest, AgreementComesBeforeAnyFieldCheck)
{
    // The button looks faded without the agreement but still takes the click, because the press
    // has to tell the user what is missing.
    EXPECT_TRUE(screen->registerButton()->isFaded());
    press();
    EXPECT_EQ(snackText(), QStringLiteral("请先同意用户协议和隐私政策"));
    EXPECT_EQ(snackColor(), signInNoticeColor(SignInNotice::missing));
    // The fields are all empty at this point, so an error here would mean that the form was
    // checked before the agreement.
    EXPECT_FALSE(screen->usernameField()->errorText().has_value());

    // The plain words tick the box; the titles open their pages instead.
    QTest::mouseClick(screen->agreementLine()->spanLabel(QStringLiteral("我已阅读并同意")), Qt::LeftButton);
    EXPECT_TRUE(screen->agreementBox()->isChecked());
    EXPECT_FALSE(screen->registerButton()->isFaded());
    QTest::mouseClick(screen->agreementLine()->spanLabel(QStringLiteral("《用户协议》")), Qt::LeftButton);
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/terms_of_service"));
    navigator->pop();
    // Opening a title must not toggle the box as the plain words do, so the tick set before is
    // still there.
    EXPECT_TRUE(screen->agreementBox()->isChecked());
}

TEST_F(RegisterScreenTest, FieldErrors)
{
    screen->agreementBox()->setChecked(true);
    struct Case {
        QString username, email, code, password, confirmation;
        const char *field;
        QString error;
    };
    const QString pw = QStringLiteral("12345678");
    // Each row spoils one field and leaves the others valid. The name in the first row is two
    // characters long but only one after trimming, and the short password has seven characters in
    // both fields, so the length is at fault and not the comparison.
    const Case cases[] = {
        {"小 ", "a@163.com", "123456", pw, pw, "username", QStringLiteral("用户名至少2个字符")},
        {"小明", "a@mail.163.com", "123456", pw, pw, "email", QStringLiteral("目前仅支持 网易 邮箱体系注册")},
        {"小明", "a@163.com", "12345a", pw, pw, "otpCode", QStringLiteral("请输入 6 位数字")},
        {"小明", "a@163.com", "123456", "1234567", "1234567", "password", QStringLiteral("密码至少8个字符")},
        {"小明", "a@163.com", "123456", pw, pw + u'9', "confirmPassword", QStringLiteral("密码不一致")},
    };
    for (const Case &c : cases) {
        fill(c.username, c.email, c.code, c.password, c.confirmation);
        press();
        // Fields are found by object name, so these names must stay in step with those set by the
        // page.
        auto *field = screen->findChild<FormTextField *>(QString::fromLatin1(c.field));
        ASSERT_NE(field, nullptr) << c.field;
        EXPECT_EQ(field->errorText().value_or(QString()), c.error) << c.field;
    }
    settle();
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_TRUE(session.registrations.isEmpty());
}

// The registration signs the new account in: with the channel up, home
// replaces both sign-in pages, and no page asks the user to sign in again.
TEST_F(RegisterScreenTest, VerifiedCodeRegistersAndGoesHomeSignedIn)
{
    backend.route("POST", QStringLiteral("/auth/verify-otp"), FakeReply::json(QJsonObject{{"ok", true}}));
    screen->agreementBox()->setChecked(true);
    fillValid();
    press();
    press(); // a second press while the code is checked starts nothing
    // The verification is a real HTTP exchange with the fake backend, so the registration follows
    // only after the event loop has run for a while.
    ASSERT_TRUE(testing_support::waitUntil([this] { return !session.registrations.isEmpty(); }));
    settle();
    EXPECT_EQ(posts(QStringLiteral("/auth/verify-otp")).size(), 1);
    EXPECT_EQ(posts(QStringLiteral("/auth/verify-otp")).front().json(),
              (QJsonObject{{"email", "Ming@163.com"}, {"code", "123456"}, {"purpose", "register"}}));
    ASSERT_EQ(session.registrations.size(), 1);
    const ScriptedSession::Call call = session.registrations.front();
    EXPECT_EQ(call.email, QStringLiteral("Ming@163.com"));
    EXPECT_EQ(call.code, QStringLiteral("123456"));
    // The password arrives with its eight spaces untouched, while name and address above and below
    // were trimmed.
    EXPECT_EQ(call.password, QStringLiteral("        "));
    EXPECT_EQ(call.username, QStringLiteral("小明"));
    EXPECT_TRUE(screen->registerButton()->isBusy());

    // Chosen before the answer, because the page turns to the channel as soon as the registration
    // succeeds.
    channel.onConnect = ScriptedChannel::OnConnect::comeUp;
    session.answer(true);
    ASSERT_TRUE(testing_support::waitUntil([this] { return navigator->currentRouteName() == QLatin1String("/home"); }));
    settle();
    EXPECT_EQ(session.homeDataDrops, 1);
    EXPECT_EQ(navigator->depth(), 1);
    // Any notice left at this point would mean that some step complained on the way; the text is
    // printed to show which.
    EXPECT_TRUE(snackText().isEmpty()) << snackText().toStdString();
}

// Registered, but the channel does not come up: the page stays and says so, as the sign-in page does.
TEST_F(RegisterScreenTest, RegisteredWithoutTheChannelStaysAndSaysSo)
{
    backend.route("POST", QStringLiteral("/auth/verify-otp"), FakeReply::json(QJsonObject{{"ok", true}}));
    screen->agreementBox()->setChecked(true);
    fillValid();
    press();
    ASSERT_TRUE(testing_support::waitUntil([this] { return !session.registrations.isEmpty(); }));
    // The channel's script is left at its default, which does not bring the channel up, so the
    // page starts to wait.
    session.answer(true);
    // The clock may move only once the page's timer exists. Advanced earlier, the time would pass
    // before the wait began and the limit would never be reached.
    ASSERT_TRUE(testing_support::waitUntil([this] { return clock.pendingTimers() == 1; }));
    clock.advance(SignedInHome::connectionLimit);
    ASSERT_TRUE(waitForSnack());
    EXPECT_EQ(snackText(), QStringLiteral("连接服务器失败，请重试"));
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/register"));
}

TEST_F(RegisterScreenTest, RefusedCodeOrRegistrationKeepsThePage)
{
    // The first refusal comes from the code check, so no registration may have been recorded by
    // the end of it.
    backend.route("POST", QStringLiteral("/auth/verify-otp"),
                  FakeReply::json(QJsonObject{{"detail", "验证码错误"}}, 400));
    screen->agreementBox()->setChecked(true);
    fillValid();
    press();
    ASSERT_TRUE(waitForSnack());
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("验证码错误"));
    EXPECT_TRUE(session.registrations.isEmpty());

    // The same route now answers with success, and the form is pressed again without being
    // refilled, which also shows that a refused code leaves the input usable.
    backend.route("POST", QStringLiteral("/auth/verify-otp"), FakeReply::json(QJsonObject{{"ok", true}}));
    dismissSnack();
    press();
    ASSERT_TRUE(testing_support::waitUntil([this] { return !session.registrations.isEmpty(); }));
    session.answer(false, QStringLiteral("注册失败，请重试"));
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("注册失败，请重试"));
    EXPECT_EQ(snackColor(), signInNoticeColor(SignInNotice::refused));
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/register"));
    // The button must be free again after the refusal, or the user could not make another attempt.
    EXPECT_FALSE(screen->registerButton()->isBusy());
}

// Tab walks the form top to bottom: the fields, the code button beside its
// field, the agreement's box and links, then 注册; each stop that is not a
// field shows a ring while it has the focus.
TEST_F(RegisterScreenTest, TabWalksTheFormInReadingOrderThroughTheAgreementsLinks)
{
    window.resize(420, 1100); // the whole form in view, so that every stop has its place on screen
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(screen->usernameField()->lineEdit()->hasFocus());

    // The walk begins at the focused user name field, which is why the assertion above has to hold
    // first.
    const testing_support::TabWalk walk = testing_support::walkTab(screen);
    const QList<QWidget *> expected{screen->emailField()->lineEdit(),
                                    screen->codeRow()->codeField()->lineEdit(),
                                    screen->passwordField()->lineEdit(),
                                    screen->confirmationField()->lineEdit(),
                                    screen->agreementBox(),
                                    screen->agreementLine()->spanLabel(QStringLiteral("《用户协议》")),
                                    screen->registerButton()};
    testing_support::expectRingedStopsInReadingOrder(walk, expected);
}

// The caret is in the first field as the page opens, and Enter in any field
// sends the form as the button does: here the short username stops it.
TEST_F(RegisterScreenTest, TheCaretStartsInTheFirstFieldAndEnterSendsTheFormFromAnyField)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(screen->usernameField()->lineEdit()->hasFocus());

    screen->agreementBox()->setChecked(true);
    const QList<FormTextField *> fields{screen->usernameField(), screen->emailField(), screen->codeRow()->codeField(),
                                        screen->passwordField(), screen->confirmationField()};
    for (FormTextField *field : fields) {
        SCOPED_TRACE(field->objectName().toStdString());
        fill(QStringLiteral("小明"), QStringLiteral("a@163.com"), QStringLiteral("123456"), QStringLiteral("12345678"),
             QStringLiteral("12345678"));
        // Validating has an effect here: with a good name it clears the error of the previous
        // round. The error found at the end can then come only from this round's Enter.
        ASSERT_TRUE(screen->usernameField()->validate()); // no error left from the round before
        // One bad field is enough to hold the form back while every other one is valid, so the
        // error proves the check ran and nothing is sent.
        screen->usernameField()->setText(QStringLiteral("小"));
        testing_support::clickThroughWindow(field->lineEdit());
        ASSERT_TRUE(field->lineEdit()->hasFocus());
        testing_support::keyThroughWindow(&window, Qt::Key_Return);
        EXPECT_EQ(screen->usernameField()->errorText().value_or(QString()), QStringLiteral("用户名至少2个字符"));
    }
    settle();
    // The short name stopped all five rounds before the code check, which would have been the
    // first request.
    EXPECT_TRUE(backend.requests().isEmpty());
}

// The bar stands flat on the page and rises (a shadow line under it) while
// the form is scrolled beneath it, in either look.
TEST_F(RegisterScreenTest, AppBarRisesWhileTheFormScrollsBeneathIt)
{
    window.resize(420, 400); // shorter than the form
    settle();
    auto *bar = screen->findChild<AppBar *>();
    auto *form = screen->findChild<ScrollingFormColumn *>();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(form, nullptr);
    QScrollBar *scroll = form->verticalScrollBar();
    // Without some distance to scroll, the steps below would leave the bar flat and prove nothing.
    ASSERT_GT(scroll->maximum(), 0);
    // Renders the bar and takes the middle pixel of its bottom row, where the shadow line is
    // drawn.
    const auto underTheBar = [bar] { return bar->grab().toImage().pixelColor(bar->width() / 2, bar->height() - 1); };

    const struct {
        ThemeMode mode;
        QRgb shadow;
    } looks[] = {{ThemeMode::Light, 0xFFEFF3F4}, {ThemeMode::Dark, 0xFF2A2A2A}};
    for (const auto &look : looks) {
        SCOPED_TRACE(look.mode == ThemeMode::Dark ? "dark" : "light");
        // The mode is set first and the look installed after it, so that the already open page
        // takes on the colours of this round.
        AppColors::syncThemeMode(look.mode);
        installAppLook();
        EXPECT_EQ(bar->elevation(), 0);
        EXPECT_EQ(underTheBar().rgba(), AppColors::background().rgba());

        // QScrollBar limits the value to its maximum, which is above zero here, so the form is
        // scrolled even if less than 120 is available.
        scroll->setValue(120);
        EXPECT_EQ(bar->elevation(), 0.5);
        EXPECT_EQ(underTheBar().rgba(), look.shadow);

        // Going back to the top has to remove the line again, and it leaves the page flat for the
        // next mode.
        scroll->setValue(scroll->minimum());
        EXPECT_EQ(bar->elevation(), 0);
        EXPECT_EQ(underTheBar().rgba(), AppColors::background().rgba());
    }
    // The theme mode is shared by the whole process, so the light look is put back for the tests
    // that follow.
    AppColors::syncThemeMode(ThemeMode::Light);
    installAppLook();
}

} // namespace
