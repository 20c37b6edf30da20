#include "platform/log/log.h"
#include "platform/ui/forms/form_text_field.h"
#include "platform/ui/forms/primary_button.h"
#include "platform/ui/forms/text_button.h"
#include "platform/ui/text/text_span_line.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/otp_field_row.h"
#include "screens/auth/register_screen.h"
#include "screens/auth/sign_in_notice.h"
#include "scripted_session.h"
#include "sign_in_fixture.h"
#include "support/window_input.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

class LoginScreenTest : public SignInFixture {
protected:
    void SetUp() override
    {
        SignInFixture::SetUp();
        pages = [this](const QString &name) -> QWidget * {
            return name == QStringLiteral("/login") ? new LoginScreen(session, channel, clock) : nullptr;
        };
        screen = open<LoginScreen>(QStringLiteral("/login"));
        ASSERT_NE(screen, nullptr);
    }

    // A sign-in still waiting for its answer ends before the screen goes, as a real one would.
    void TearDown() override
    {
        if (session.isLoading())
            session.answer(false);
        settle();
        SignInFixture::TearDown();
    }

    void signIn(const QString &email, const QString &password)
    {
        screen->emailField()->setText(email);
        screen->passwordField()->setText(password);
        QTest::mouseClick(screen->loginButton(), Qt::LeftButton);
    }

    ScriptedSession session;
    ScriptedChannel channel;
    QPointer<LoginScreen> screen;
};

TEST_F(LoginScreenTest, EmptyFieldsAreRefusedBeforeAnything)
{
    signIn(QStringLiteral("  "), QString());
    EXPECT_EQ(screen->emailField()->errorText(), QStringLiteral("请输入邮箱"));
    EXPECT_EQ(screen->passwordField()->errorText(), QStringLiteral("请输入密码"));
    EXPECT_TRUE(session.logins.isEmpty());
}

TEST_F(LoginScreenTest, SendsTrimmedAddressAndPasswordAsTypedAndCodeOnlyWhileDemanded)
{
    // Typed into the row, which is not shown: never sent.
    screen->codeRow()->codeField()->setText(QStringLiteral("111111"));
    EXPECT_TRUE(screen->codeRow()->isHidden());
    signIn(QStringLiteral("  no-at-sign "), QStringLiteral(" secret "));
    ASSERT_EQ(session.logins.size(), 1);
    EXPECT_EQ(session.logins[0].email, QStringLiteral("no-at-sign"));
    EXPECT_EQ(session.logins[0].password, QStringLiteral(" secret "));
    EXPECT_EQ(session.logins[0].code, std::nullopt);
    EXPECT_TRUE(screen->loginButton()->isBusy());

    QTest::mouseClick(screen->loginButton(), Qt::LeftButton);
    EXPECT_EQ(session.logins.size(), 1) << "a busy button starts no second sign-in";

    session.demandCode(true);
    session.answer(false, QStringLiteral("登录失败次数过多，请输入邮箱验证码"));
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("登录失败次数过多，请输入邮箱验证码"));
    EXPECT_EQ(snackColor(), signInNoticeColor(SignInNotice::refused));
    EXPECT_FALSE(screen->loginButton()->isBusy());
    EXPECT_FALSE(screen->codeRow()->isHidden());

    screen->codeRow()->codeField()->setText(QStringLiteral("654321"));
    QTest::mouseClick(screen->loginButton(), Qt::LeftButton);
    ASSERT_EQ(session.logins.size(), 2);
    EXPECT_EQ(session.logins[1].code, QStringLiteral("654321"));
    EXPECT_EQ(session.logins[1].password, QStringLiteral(" secret "));
}

TEST_F(LoginScreenTest, DemandedCodeIsCheckedWithTheForm)
{
    session.demandCode(true);
    signIn(QStringLiteral("a@b.c"), QStringLiteral("pw"));
    EXPECT_EQ(screen->codeRow()->codeField()->errorText(), QStringLiteral("请输入验证码"));
    EXPECT_TRUE(session.logins.isEmpty());
}

TEST_F(LoginScreenTest, HomeOpensAtOnceWhenTheChannelIsAlreadyUp)
{
    channel.connected = true;
    signIn(QStringLiteral("a@b.c"), QStringLiteral("pw"));
    session.answer(true);
    settle();
    EXPECT_EQ(session.homeDataDrops, 1);
    EXPECT_EQ(channel.connectCalls, 0);
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/home"));
    EXPECT_EQ(navigator->depth(), 1) << "the login page is replaced";
}

TEST_F(LoginScreenTest, HomeWaitsForTheFirstConnectedEvent)
{
    signIn(QStringLiteral("a@b.c"), QStringLiteral("pw"));
    session.answer(true);
    settle();
    EXPECT_EQ(channel.connectCalls, 1);
    clock.advance(9s);
    settle();
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/login"));
    EXPECT_TRUE(screen->loginButton()->isBusy());

    channel.bringUp();
    settle();
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/home"));
}

TEST_F(LoginScreenTest, ChannelThatStaysDownKeepsTheUserHere)
{
    signIn(QStringLiteral("a@b.c"), QStringLiteral("pw"));
    session.answer(true);
    settle();
    clock.advance(LoginScreen::connectionLimit);
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("连接服务器失败，请重试"));
    EXPECT_EQ(snackColor(), signInNoticeColor(SignInNotice::refused));
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/login"));
    EXPECT_FALSE(screen->loginButton()->isBusy());
    EXPECT_EQ(screen->emailField()->text(), QStringLiteral("a@b.c"));

    channel.bringUp(); // too late: the wait is over
    settle();
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/login"));
}

TEST_F(LoginScreenTest, FailingConnectEndsTheWaitAtOnce)
{
    QStringList lines;
    const LogSink previous = setLogSink([&lines](const QString &line) { lines << line; });
    channel.onConnect = ScriptedChannel::OnConnect::fail;
    signIn(QStringLiteral("a@b.c"), QStringLiteral("pw"));
    session.answer(true);
    settle();
    setLogSink(previous);
    EXPECT_EQ(snackText(), QStringLiteral("连接服务器失败，请重试"));
    EXPECT_TRUE(lines.contains(QStringLiteral("[Login] _verifyWsConnection error: socket refused")))
        << lines.join('\n').toStdString();
    EXPECT_EQ(clock.pendingTimers(), 0);
}

// From the caret in the e-mail field, Tab walks the page top to bottom and
// left to right, and every button it reaches shows a ring that a button
// without the focus does not.
TEST_F(LoginScreenTest, TabWalksThePageInReadingOrderAndRingsEveryButtonItReaches)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(screen->emailField()->lineEdit()->hasFocus());

    QList<QWidget *> reached{QApplication::focusWidget()};
    QList<QAbstractButton *> unringed;
    for (int i = 0; i < 20; ++i) {
        auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        const QImage focused = button ? button->grab().toImage() : QImage();
        testing_support::keyThroughWindow(&window, Qt::Key_Tab);
        if (button && button->grab().toImage() == focused)
            unringed << button;
        QWidget *next = QApplication::focusWidget();
        if (!next || reached.contains(next) || !screen->isAncestorOf(next))
            break;
        reached << next;
    }
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(screen->loginButton()),
                                    static_cast<QAbstractButton *>(screen->forgotPasswordButton()),
                                    static_cast<QAbstractButton *>(screen->registerButton())})
        EXPECT_TRUE(reached.contains(button)) << button->text().toStdString();
    QStringList names;
    for (QAbstractButton *button : unringed)
        names << button->text() + button->toolTip();
    EXPECT_TRUE(unringed.isEmpty()) << names.join(", ").toStdString();

    // Reading order: each stop lies below the one before, or on its line and to its right.
    for (int i = 1; i < reached.size(); ++i) {
        const QRect before(reached[i - 1]->mapTo(&window, QPoint()), reached[i - 1]->size());
        const QRect after(reached[i]->mapTo(&window, QPoint()), reached[i]->size());
        const bool sameLine = after.top() < before.bottom() && before.top() < after.bottom();
        EXPECT_TRUE(sameLine ? after.left() >= before.right() : after.top() >= before.bottom())
            << reached[i - 1]->metaObject()->className() << " then " << reached[i]->metaObject()->className();
    }
}

// A button reached with Tab answers Enter, Return and the keypad's Enter as it
// answers Space: the link opens its page, 登录 tries to sign in.
TEST_F(LoginScreenTest, EnterPressesTheButtonTabReached)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const struct {
        QAbstractButton *button;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {screen->loginButton(), Qt::Key_Return, Qt::NoModifier},
        {screen->forgotPasswordButton(), Qt::Key_Enter, Qt::KeypadModifier},
        {screen->registerButton(), Qt::Key_Return, Qt::NoModifier},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button->text().toStdString());
        screen->emailField()->lineEdit()->setFocus();
        for (int i = 0; i < 20 && QApplication::focusWidget() != c.button; ++i)
            testing_support::keyThroughWindow(&window, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), c.button);
        const auto before = navigator->currentRouteName();
        QSignalSpy pressed(c.button, &QAbstractButton::clicked);
        testing_support::keyThroughWindow(&window, c.key, c.modifiers);
        EXPECT_EQ(pressed.count(), 1);
        if (c.button != screen->loginButton()) {
            EXPECT_NE(navigator->currentRouteName(), before);
            navigator->pop();
            QCoreApplication::processEvents();
        }
    }
}

TEST_F(LoginScreenTest, LinksLeadToResetRegistrationAndLegalPages)
{
    QTest::mouseClick(screen->forgotPasswordButton(), Qt::LeftButton);
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/forgot_password"));
    navigator->pop();

    QTest::mouseClick(screen->agreementLine()->spanLabel(QStringLiteral("《隐私政策》")), Qt::LeftButton);
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/privacy_policy"));
    navigator->pop();

    QTest::mouseClick(screen->registerButton(), Qt::LeftButton);
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/register"));
    EXPECT_NE(qobject_cast<RegisterScreen *>(navigator->currentPage()), nullptr);

    auto *version = screen->findChild<QLabel *>(QStringLiteral("versionLine"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("v1.0.1 (3)"));
}

} // namespace
