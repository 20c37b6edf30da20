/*
 * Drives the forgot-password page through its form: field checks, the reset request, the server's
 * refusal, the Enter key, the password toggles and the icons after a theme change. Each test
 * starts with the page opened above the login route, so a successful reset can be seen to go back
 * and a refused one to stay. Requests go to a fake backend that records them, and it can hold a
 * reply back while the busy state is examined. Because replies arrive later, the tests wait for a
 * condition before they read the result.
 */
#include "app/app_look.h"
#include "config/theme_styles.h"
#include "platform/ui/forms/form_text_field.h"
#include "platform/ui/forms/password_visibility_toggle.h"
#include "platform/ui/forms/primary_button.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/navigation/app_bar.h"
#include "screens/auth/forgot_password_screen.h"
#include "screens/auth/otp_field_row.h"
#include "screens/auth/sign_in_notice.h"
#include "sign_in_fixture.h"
#include "support/window_input.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

class ForgotPasswordTest : public SignInFixture {
protected:
    // The base fixture is set up first, and the page factory must be in place before open asks for
    // the page. The factory returns null for every name but the forgot-password one.
    void SetUp() override
    {
        SignInFixture::SetUp();
        pages = [this](const QString &name) -> QWidget * {
            return name == QStringLiteral("/forgot_password") ? new ForgotPasswordScreen(clock) : nullptr;
        };
        screen = open<ForgotPasswordScreen>(QStringLiteral("/login"), QStringLiteral("/forgot_password"));
        ASSERT_NE(screen, nullptr);
    }

    // Sets the texts directly, replacing what a previous case left in the fields, so no focus or
    // key events are involved.
    void fill(const QString &email, const QString &code, const QString &password, const QString &confirmation)
    {
        screen->emailField()->setText(email);
        screen->codeRow()->codeField()->setText(code);
        screen->passwordField()->setText(password);
        screen->confirmationField()->setText(confirmation);
    }

    void submit() { QTest::mouseClick(screen->submitButton(), Qt::LeftButton); }

    ForgotPasswordScreen *screen = nullptr;
};

TEST_F(ForgotPasswordTest, FieldErrorsStopTheRequest)
{
    struct Case {
        QString email, code, password, confirmation;
        const char *field;
        QString error;
    };
    const QString good = QStringLiteral("12345678");
    // Each row breaks one field and keeps the others valid, so the error can be tied to that
    // field. "a@b" is enough to pass the address check. The fifth row uses two equal passwords of
    // 7 characters, so it fails on length alone, and the last differs by one trailing space, which
    // shows that the passwords are compared untrimmed.
    const Case cases[] = {
        {"", "123456", good, good, "email", QStringLiteral("请输入邮箱")},
        {"name.163.com", "123456", good, good, "email", QStringLiteral("请输入有效的邮箱地址")},
        {"a@b", "", good, good, "otpCode", QStringLiteral("请输入验证码")},
        {"a@b", "12345", good, good, "otpCode", QStringLiteral("请输入 6 位数字")},
        {"a@b", "123456", "1234567", "1234567", "newPassword", QStringLiteral("密码至少 8 个字符")},
        {"a@b", "123456", good, good + u' ', "confirmPassword", QStringLiteral("密码不一致")},
    };
    for (const Case &c : cases) {
        fill(c.email, c.code, c.password, c.confirmation);
        submit();
        auto *field = screen->findChild<FormTextField *>(QString::fromLatin1(c.field));
        ASSERT_NE(field, nullptr) << c.field;
        EXPECT_EQ(field->errorText().value_or(QString()), c.error) << c.field;
    }
    // A request sent late would be missed by an immediate check, so pending work is given time to
    // run first.
    settle();
    EXPECT_TRUE(posts(QStringLiteral("/auth/reset-password")).isEmpty());
}

TEST_F(ForgotPasswordTest, ResetSendsTrimmedAddressAndCodeAndReturnsToLogin)
{
    // The reply is held so that the request stays open long enough to see the button busy; without
    // this the reply could arrive before the check.
    backend.route("POST", QStringLiteral("/auth/reset-password"), FakeReply::json(QJsonObject{{"ok", true}}).held());
    // An address of spaces around one "@" passes the field's check.
    fill(QStringLiteral("  @  "), QStringLiteral("123456"), QStringLiteral(" pass word "),
         QStringLiteral(" pass word "));
    submit();
    ASSERT_TRUE(testing_support::waitUntil([this] { return backend.heldCount() == 1; }));
    EXPECT_TRUE(screen->submitButton()->isBusy());

    backend.releaseHeld();
    ASSERT_TRUE(waitForSnack());
    EXPECT_EQ(snackText(), QStringLiteral("密码已重置，请使用新密码登录"));
    EXPECT_EQ(snackColor(), signInNoticeColor(SignInNotice::done));
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/login"));
    const QList<RecordedRequest> sent = posts(QStringLiteral("/auth/reset-password"));
    ASSERT_EQ(sent.size(), 1);
    // The address loses its outer spaces, from "  @  " to "@", but the password keeps its own,
    // since they are part of it.
    EXPECT_EQ(sent.front().json(), (QJsonObject{{"email", "@"}, {"code", "123456"}, {"new_password", " pass word "}}));
    // A reset does not sign the user in: there is still no token, and the new password has to be
    // entered on the login page.
    EXPECT_FALSE(ApiClient::token().has_value());
}

TEST_F(ForgotPasswordTest, RefusalShowsTheServerTextAndKeepsThePage)
{
    backend.route("POST", QStringLiteral("/auth/reset-password"),
                  FakeReply::json(QJsonObject{{"detail", "验证码错误"}}, 400));
    fill(QStringLiteral("a@163.com"), QStringLiteral("123456"), QStringLiteral("12345678"), QStringLiteral("12345678"));
    submit();
    ASSERT_TRUE(waitForSnack());
    // Leaving the page could follow the notice, so the route name is checked only after things
    // have settled.
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("验证码错误"));
    EXPECT_EQ(snackColor(), signInNoticeColor(SignInNotice::refused));
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/forgot_password"));
    EXPECT_FALSE(screen->submitButton()->isBusy());
    EXPECT_EQ(screen->emailField()->text(), QStringLiteral("a@163.com"));
}

// Enter typed in any of the four fields asks for the reset as the button does.
TEST_F(ForgotPasswordTest, EnterInAnyFieldSubmitsTheForm)
{
    // The refusal keeps the page open with its button free again, which lets one page serve all
    // four fields in turn.
    backend.route("POST", QStringLiteral("/auth/reset-password"),
                  FakeReply::json(QJsonObject{{"detail", "验证码错误"}}, 400));
    window.activateWindow();
    // Keyboard focus needs an active window, so the hasFocus checks below would fail without this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QList<FormTextField *> fields{screen->emailField(), screen->codeRow()->codeField(), screen->passwordField(),
                                        screen->confirmationField()};
    for (qsizetype i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(fields[i]->objectName().toStdString());
        fill(QStringLiteral("a@163.com"), QStringLiteral("123456"), QStringLiteral("12345678"),
             QStringLiteral("12345678"));
        testing_support::clickThroughWindow(fields[i]->lineEdit());
        ASSERT_TRUE(fields[i]->lineEdit()->hasFocus());
        testing_support::keyThroughWindow(&window, Qt::Key_Return);
        // The recorded requests add up over the loop: one after the first field and four after the
        // last. An exact count also catches an Enter that submits twice.
        ASSERT_TRUE(
            testing_support::waitUntil([&] { return posts(QStringLiteral("/auth/reset-password")).size() == i + 1; }));
        // The next round must not begin while this request is still running, or its Enter would
        // meet a busy form.
        ASSERT_TRUE(testing_support::waitUntil([&] { return !screen->submitButton()->isBusy(); }));
    }
}

TEST_F(ForgotPasswordTest, TheTwoPasswordFieldsRevealIndependently)
{
    screen->passwordToggle()->action()->trigger();
    EXPECT_EQ(screen->passwordField()->lineEdit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(screen->confirmationField()->lineEdit()->echoMode(), QLineEdit::Password);
    screen->confirmationToggle()->action()->trigger();
    // The second trigger hides the first field again while the confirmation stays revealed, so the
    // two end up the opposite way round from the first check.
    screen->passwordToggle()->action()->trigger();
    EXPECT_EQ(screen->passwordField()->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(screen->confirmationField()->lineEdit()->echoMode(), QLineEdit::Normal);
}

TEST_F(ForgotPasswordTest, IconsTakeAThemeSwitchedWhileThePageIsShown)
{
    // The icon and its tint are functions rather than values, so both are read anew after each
    // theme change and not kept from before it.
    struct Probe {
        const char *asset;
        std::function<QIcon()> shown;
        std::function<QColor()> tint;
    };
    const Probe probes[] = {
        {"assets/icons/arrow_back.svg", [&] { return screen->findChild<AppBar *>()->backButton()->icon(); },
         &AppTheme::textColor},
        {"assets/icons/mail.svg", [&] { return screen->emailField()->lineEdit()->actions().value(0)->icon(); },
         &AppColors::textTertiary},
        // The field's style sheet derives its placeholder colour from its text colour.
        {"assets/icons/eye_off.svg",
         [&] { return screen->passwordField()->findChild<QAction *>(QStringLiteral("passwordVisibility"))->icon(); },
         [&] { return screen->passwordField()->lineEdit()->palette().color(QPalette::PlaceholderText); }},
    };
    // Dark comes first because the assertion below needs every step to change the look; the test
    // therefore relies on starting in the light one.
    for (ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light}) {
        const QColor before = AppTheme::textColor();
        AppColors::syncThemeMode(mode);
        installAppLook();
        // If the text colour did not change, an icon that had kept its old tint could still match
        // and the comparison would prove nothing.
        ASSERT_NE(AppTheme::textColor(), before) << "the two looks differ";
        for (const Probe &probe : probes) {
            const QIcon icon = probe.shown();
            // The expected picture is drawn at the icon's own first size, so the two differ only
            // if the drawing or the tint does.
            const QSize size = icon.availableSizes().value(0);
            const QPixmap expected = SvgIcon::pixmap(QString::fromLatin1(probe.asset), size, probe.tint(), 1.0);
            // Pixmaps have no comparison by content, so both are turned into images and compared
            // pixel by pixel.
            EXPECT_TRUE(icon.pixmap(size).toImage() == expected.toImage())
                << probe.asset << (mode == ThemeMode::Dark ? " after dark" : " after light");
        }
    }
}

} // namespace
