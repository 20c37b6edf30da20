/*
 * Checks the login page alone, with a scripted session and a scripted channel standing where the
 * real ones would be. A sign-in goes through two stages, the session's answer and then the channel
 * coming up, and a test moves it along with session.answer, channel.bringUp or clock.advance,
 * calling settle so that the page reacts before the checks look. The calls recorded in
 * session.logins show what was sent and how often. The keyboard cases send real key events through
 * the window, which must be active first because focus depends on it.
 */
#include "platform/log/log.h"
#include "platform/ui/forms/focus_ring.h"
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
#include "support/tab_walk.h"
#include "support/window_input.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Opens a fresh login page for each test. A test that leaves a sign-in unanswered needs no cleanup
// of its own, as TearDown refuses it.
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
        // Gives the page's suspended sign-in the chance to finish while the page, session and
        // channel it uses still exist.
        settle();
        SignInFixture::TearDown();
    }

    // Returns straight after the click. If the form passed its checks, the sign-in is now pending,
    // and the test decides with session.answer how it ends.
    void signIn(const QString &email, const QString &password)
    {
        screen->emailField()->setText(email);
        screen->passwordField()->setText(password);
        QTest::mouseClick(screen->loginButton(), Qt::LeftButton);
    }

    // Every login page built by the factory shares this session, which is how a message left by an
    // ended session can reach a page opened later.
    ScriptedSession session;
    ScriptedChannel channel;
    QPointer<LoginScreen> screen;
};

TEST_F(LoginScreenTest, EmptyFieldsAreRefusedBeforeAnything)
{
    // The address consists of blanks, so it counts as empty once trimmed. Both errors are expected
    // from one press: the check does not stop at the first bad field.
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
    // An address without an at sign still goes out, so this page asks only for a non-blank address
    // and leaves the rest of the judgement to the answer.
    signIn(QStringLiteral("  no-at-sign "), QStringLiteral(" secret "));
    ASSERT_EQ(session.logins.size(), 1);
    EXPECT_EQ(session.logins[0].email, QStringLiteral("no-at-sign"));
    EXPECT_EQ(session.logins[0].password, QStringLiteral(" secret "));
    EXPECT_EQ(session.logins[0].code, std::nullopt);
    EXPECT_TRUE(screen->loginButton()->isBusy());

    QTest::mouseClick(screen->loginButton(), Qt::LeftButton);
    EXPECT_EQ(session.logins.size(), 1) << "a busy button starts no second sign-in";

    // The demand is made before the refusal is delivered, so when the page has settled it must
    // show the message and the code row together.
    session.demandCode(true);
    session.answer(false, QStringLiteral("登录失败次数过多，请输入邮箱验证码"));
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("登录失败次数过多，请输入邮箱验证码"));
    EXPECT_EQ(snackColor(), signInNoticeColor(SignInNotice::refused));
    EXPECT_FALSE(screen->loginButton()->isBusy());
    EXPECT_FALSE(screen->codeRow()->isHidden());

    // Only the code is entered here. The second request carries the same password, which shows
    // that the refusal left the typed fields alone.
    screen->codeRow()->codeField()->setText(QStringLiteral("654321"));
    QTest::mouseClick(screen->loginButton(), Qt::LeftButton);
    ASSERT_EQ(session.logins.size(), 2);
    EXPECT_EQ(session.logins[1].code, QStringLiteral("654321"));
    EXPECT_EQ(session.logins[1].password, QStringLiteral(" secret "));
}

TEST_F(LoginScreenTest, DemandedCodeIsCheckedWithTheForm)
{
    // Address and password are valid and the code field is empty, so the missing code is the one
    // thing that can hold this sign-in back.
    session.demandCode(true);
    signIn(QStringLiteral("a@b.c"), QStringLiteral("pw"));
    EXPECT_EQ(screen->codeRow()->codeField()->errorText(), QStringLiteral("请输入验证码"));
    EXPECT_TRUE(session.logins.isEmpty());
}

TEST_F(LoginScreenTest, HomeOpensAtOnceWhenTheChannelIsAlreadyUp)
{
    // The flag is set directly and no connected event follows. The page therefore has to ask for
    // the current state first; one that only listened for the event would wait until its limit.
    channel.connected = true;
    signIn(QStringLiteral("a@b.c"), QStringLiteral("pw"));
    session.answer(true);
    settle();
    // The drop is counted, so the test fails if the data of the previous home is left in place and
    // also if it is dropped twice.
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
    // Nine seconds is still within the limit, so the page must stay and its button stay busy. Home
    // may open on the connected event and not merely because time has passed.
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
    // Moves the clock exactly to the limit, using the page's own constant so that the test follows
    // if that constant changes.
    clock.advance(LoginScreen::connectionLimit);
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("连接服务器失败，请重试"));
    EXPECT_EQ(snackColor(), signInNoticeColor(SignInNotice::refused));
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/login"));
    EXPECT_FALSE(screen->loginButton()->isBusy());
    // The address is kept, so the user can try again without typing it anew.
    EXPECT_EQ(screen->emailField()->text(), QStringLiteral("a@b.c"));

    // A late connection must find nobody waiting. If the page were still listening, it would jump
    // to home after telling the user that the connection failed.
    channel.bringUp(); // too late: the wait is over
    settle();
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/login"));
}

TEST_F(LoginScreenTest, FailingConnectEndsTheWaitAtOnce)
{
    QStringList lines;
    // The sink is global and this one holds a reference to the local list, so the previous sink is
    // put back before the list goes out of scope. No fatal assertion stands between the two calls,
    // since that would return early and skip the restoration.
    const LogSink previous = setLogSink([&lines](const QString &line) { lines << line; });
    channel.onConnect = ScriptedChannel::OnConnect::fail;
    signIn(QStringLiteral("a@b.c"), QStringLiteral("pw"));
    session.answer(true);
    settle();
    setLogSink(previous);
    EXPECT_EQ(snackText(), QStringLiteral("连接服务器失败，请重试"));
    EXPECT_TRUE(lines.contains(QStringLiteral("[Login] _verifyWsConnection error: socket refused")))
        << lines.join('\n').toStdString();
    // The clock was never advanced, so the message came from the failure itself. No timer may
    // remain, or the same wait could report a second failure later.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

// From the caret in the e-mail field, Tab walks the page top to bottom and
// left to right, through the buttons and the agreement's links, and every
// one of them shows a ring that it does not show without the focus.
TEST_F(LoginScreenTest, TabWalksThePageInReadingOrderAndRingsEveryButtonAndLinkItReaches)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(screen->emailField()->lineEdit()->hasFocus());

    // The walk starts from the focused e-mail field, so the assertion above is a precondition: a
    // different starting point would give a different sequence of stops.
    const testing_support::TabWalk walk = testing_support::walkTab(screen);
    const QList<QWidget *> expected{screen->loginButton(), screen->forgotPasswordButton(), screen->registerButton(),
                                    screen->agreementLine()->spanLabel(QStringLiteral("《用户协议》")),
                                    screen->agreementLine()->spanLabel(QStringLiteral("《隐私政策》"))};
    testing_support::expectRingedStopsInReadingOrder(walk, expected);
}

// 登录 reached with Tab and pressed with Enter: while the sign-in runs and
// after it was refused, the focus stays on the button (with its ring), so a
// second Enter tries again and never opens the agreement's link.
TEST_F(LoginScreenTest, AfterARefusedSignInTheFocusStaysOnTheButtonThatSubmitted)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    screen->emailField()->setText(QStringLiteral("a@b.c"));
    screen->passwordField()->setText(QStringLiteral("pw"));
    // Bounded to ten presses, so a Tab order that never reaches the button fails the assertion
    // below instead of looping for ever.
    for (int press = 0; press < 10 && !screen->loginButton()->hasFocus(); ++press)
        testing_support::keyThroughWindow(&window, Qt::Key_Tab);
    ASSERT_TRUE(screen->loginButton()->hasFocus());

    testing_support::keyThroughWindow(&window, Qt::Key_Return);
    ASSERT_EQ(session.logins.size(), 1);
    ASSERT_TRUE(screen->loginButton()->isBusy());
    testing_support::keyThroughWindow(&window, Qt::Key_Return);
    EXPECT_EQ(session.logins.size(), 1) << "Enter while busy starts nothing";
    session.answer(false, QStringLiteral("邮箱或密码错误"));
    settle();
    // The focus is checked after the answer because the button has been through its busy state by
    // then; a button that lost the focus on the way would send the next Enter to another widget.
    EXPECT_TRUE(screen->loginButton()->hasFocus());
    EXPECT_TRUE(FocusRing::isShown(screen->loginButton()));
    EXPECT_EQ(navigator->currentPage(), screen);

    testing_support::keyThroughWindow(&window, Qt::Key_Return);
    EXPECT_EQ(session.logins.size(), 2) << "a second Enter signs in again";
    EXPECT_EQ(navigator->currentPage(), screen) << "no page opened";
}

// Enter typed in any field of the form signs in as the button does: the
// form is checked, and the sign-in goes out once both fields are filled.
TEST_F(LoginScreenTest, EnterInAnyFieldSubmitsTheForm)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // With a code demanded the row is part of the form, which gives this test its third field. The
    // demand is never withdrawn, so it holds for all three rounds.
    session.demandCode(true);
    settle();
    // The row has to be visible before it can be clicked through the window or take the focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->codeRow()->codeField()->lineEdit()->isVisible(); }));

    int expectedLogins = 0;
    for (FormTextField *field : {screen->emailField(), screen->passwordField(), screen->codeRow()->codeField()}) {
        SCOPED_TRACE(field->objectName().toStdString() + " " + field->lineEdit()->placeholderText().toStdString());
        // Each round first tries the form empty, then filled. The code field is not cleared here;
        // the blank address and password are enough to stop the form.
        screen->emailField()->setText(QString());
        screen->passwordField()->setText(QString());
        testing_support::clickThroughWindow(field->lineEdit());
        ASSERT_TRUE(field->lineEdit()->hasFocus());
        testing_support::keyThroughWindow(&window, Qt::Key_Return);
        EXPECT_EQ(screen->emailField()->errorText(), QStringLiteral("请输入邮箱"));
        EXPECT_EQ(session.logins.size(), expectedLogins) << "an empty form sends nothing";

        screen->emailField()->setText(QStringLiteral("a@b.c"));
        screen->passwordField()->setText(QStringLiteral("pw"));
        screen->codeRow()->codeField()->setText(QStringLiteral("123456"));
        // Puts the caret back in the field under test, so that this Enter comes from that field
        // wherever the failed check left the focus.
        field->lineEdit()->setFocus(Qt::OtherFocusReason);
        testing_support::keyThroughWindow(&window, Qt::Key_Return);
        // The counter rises by one per round, giving 1, 2 and 3. A field whose Enter submitted
        // twice, or not at all, fails in its own round.
        ASSERT_EQ(session.logins.size(), ++expectedLogins);
        EXPECT_EQ(session.logins.last().email, QStringLiteral("a@b.c"));
        // Ends the pending sign-in, so that the button is no longer busy when the next round
        // submits.
        session.answer(false, QStringLiteral("登录失败，请重试"));
        settle();
    }
}

// A session that ended by itself leaves its message: the login page that the
// end opens says it once, as it shows; a page opened without one says nothing.
TEST_F(LoginScreenTest, TheMessageOfASessionThatEndedByItselfShowsAsTheNextLoginPageOpens)
{
    settle();
    EXPECT_EQ(snackText(), QString()) << "a session that left no message";

    session.endWithMessage(QStringLiteral("登录已失效，请重新登录"));
    settle();
    EXPECT_EQ(snackText(), QString()) << "the page already shown says nothing";
    // Opens a second login page over the same session, as the end of a session would. From here on
    // the page is fetched from the navigator, because screen pointed to the first one.
    navigator->pushNamedAndRemoveUntil(QStringLiteral("/login"), {});
    ASSERT_TRUE(waitForSnack());
    EXPECT_EQ(snackText(), QStringLiteral("登录已失效，请重新登录"));
    EXPECT_EQ(snackColor(), signInNoticeColor(SignInNotice::refused));

    dismissSnack();
    auto *page = qobject_cast<LoginScreen *>(navigator->currentPage());
    ASSERT_NE(page, nullptr);
    // Hiding and showing gives the same page another show event. The message belongs to the first
    // one, so nothing may appear this time.
    page->hide();
    page->show();
    settle();
    EXPECT_EQ(snackText(), QString()) << "once per page";
}

// A link reached with Tab opens its page on Enter or Space, as a click does.
TEST_F(LoginScreenTest, EnterOrSpaceOnALinkReachedWithTabOpensItsPage)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        QWidget *link = screen->agreementLine()->spanLabel(QStringLiteral("《隐私政策》"));
        screen->emailField()->lineEdit()->setFocus(Qt::OtherFocusReason);
        // Bounded to twenty presses, so an unreachable link fails the assertion after the loop
        // rather than hanging the test.
        for (int i = 0; i < 20 && !link->hasFocus(); ++i)
            testing_support::keyThroughWindow(&window, Qt::Key_Tab);
        ASSERT_TRUE(link->hasFocus());
        testing_support::keyThroughWindow(&window, key);
        EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/privacy_policy"));
        navigator->pop();
        settle();
        // The next round uses screen again, so popping must bring back the very same page and not
        // a new one.
        ASSERT_EQ(navigator->currentPage(), screen.data());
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
    // The type is checked as well as the route name, since the fixture's factory gives null for
    // this name: a matching name alone would not show that a registration page was built.
    EXPECT_NE(qobject_cast<RegisterScreen *>(navigator->currentPage()), nullptr);

    auto *version = screen->findChild<QLabel *>(QStringLiteral("versionLine"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("v1.0.1 (3)"));
}

} // namespace
