/*
 * Renders the login, code entry, registration and password reset pages to picture files, once for
 * each theme. The fixture's navigator builds the real pages through `pages`, with a scripted
 * session and channel behind the login and registration pages. Each picture is read back from disk
 * and one pixel near its edge is compared with the theme's background.
 */
#include "app/app_look.h"
#include "screens/auth/forgot_password_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/otp_field_row.h"
#include "screens/auth/register_screen.h"
#include "scripted_session.h"
#include "sign_in_fixture.h"
#include "support/screenshot.h"

#include "platform/ui/forms/form_text_field.h"

#include <QImage>

namespace {

// The pages rendered in both themes for a look by eye; the test itself only
// makes sure each picture was written and shows the page's own colours.
class SignInScreenshotTest : public SignInFixture, public ::testing::WithParamInterface<ThemeMode> {
protected:
    void SetUp() override
    {
        // The base set-up switches to the light theme, so the parameter's theme has to be applied
        // after it and before any page is built.
        SignInFixture::SetUp();
        AppColors::syncThemeMode(GetParam());
        installAppLook();
        pages = [this](const QString &name) -> QWidget * {
            if (name == QStringLiteral("/login"))
                return new LoginScreen(session, channel, clock);
            if (name == QStringLiteral("/register"))
                return new RegisterScreen(session, channel, clock);
            if (name == QStringLiteral("/forgot_password"))
                return new ForgotPasswordScreen(clock);
            // For any other name the fixture falls back to a plain label.
            return nullptr;
        };
    }
    void TearDown() override
    {
        // Runs first because it deletes the navigator and its pages while the session and channel
        // they were given still exist. The light theme is restored for the tests that follow.
        SignInFixture::TearDown();
        AppColors::syncThemeMode(ThemeMode::Light);
        installAppLook();
    }

    void shoot(const QString &name)
    {
        const QString theme = GetParam() == ThemeMode::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        const QString path =
            testing_support::saveScreenshot(window, QStringLiteral("signin/") + name + u'_' + theme + ".png");
        ASSERT_FALSE(path.isEmpty()) << name.toStdString();
        const QImage image(path);
        ASSERT_FALSE(image.isNull());
        // Samples two pixels in from the left at half height, for example (2, 450) in a picture
        // 900 high, where the page's background is expected rather than its content.
        EXPECT_EQ(image.pixelColor(2, image.height() / 2).rgb(), AppColors::background().rgb()) << name.toStdString();
    }

    ScriptedSession session;
    ScriptedChannel channel;
};

TEST_P(SignInScreenshotTest, Pages)
{
    navigator->pushNamed(QStringLiteral("/login"));
    shoot(QStringLiteral("login"));
    // The login page is already open, so the code row has to appear through the state change.
    session.demandCode(true);
    auto *login = qobject_cast<LoginScreen *>(navigator->currentPage());
    ASSERT_NE(login, nullptr);
    // The code row fades in; picture it once it is fully there.
    ASSERT_TRUE(testing_support::waitUntil([login] { return login->codeRow()->graphicsEffect() == nullptr; }));
    shoot(QStringLiteral("login_code"));

    auto *registration = open<RegisterScreen>(QStringLiteral("/register"));
    ASSERT_NE(registration, nullptr);
    registration->usernameField()->setText(QStringLiteral("小"));
    registration->usernameField()->validate();
    shoot(QStringLiteral("register"));
    navigator->pop();

    auto *reset = open<ForgotPasswordScreen>(QStringLiteral("/forgot_password"));
    ASSERT_NE(reset, nullptr);
    shoot(QStringLiteral("forgot_password"));
}

INSTANTIATE_TEST_SUITE_P(Themes, SignInScreenshotTest, ::testing::Values(ThemeMode::Light, ThemeMode::Dark));

} // namespace
