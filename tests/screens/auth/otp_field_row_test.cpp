/*
 * Covers the one-time code in three parts: the check of its text, the row with its send button,
 * and the verification request made before registering. The row is placed on a small page beside a
 * plain address field, and its requests go to the fake backend. A held reply freezes a request in
 * flight, so a test can look at the button while it is sending or close the page under it. The
 * cool-down runs on the test clock and moves only when a test advances it.
 */
#include "screens/auth/otp_field_row.h"
#include "screens/auth/otp_send_button.h"
#include "screens/auth/pre_verify_otp.h"
#include "screens/auth/sign_in_notice.h"
#include "sign_in_fixture.h"
#include "support/await_task.h"
#include "support/window_input.h"

#include "platform/ui/forms/form_text_field.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The signed cases have six characters and would pass a check that merely parsed a number. The
// full-width digits are decimal digits to Unicode, so a general digit test would accept them; only
// ASCII 0 to 9 count here. The last case keeps its leading zero and loses its outer blanks.
TEST(OtpCodeCheckTest, SixDecimalDigitsAfterTrimming)
{
    struct Case {
        const char *text;
        // No value means that the text is accepted.
        std::optional<QString> error;
    };
    const QString empty = QStringLiteral("请输入验证码");
    const QString wrong = QStringLiteral("请输入 6 位数字");
    const Case cases[] = {
        {"", empty},
        {"   ", empty},
        {"12345", wrong},
        {"12345a", wrong},
        {"+12345", wrong},
        {"-12345", wrong},
        {"1234567", wrong},
        {"１２３４５６", wrong},
        {"123456", std::nullopt},
        {" 012345 ", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(validateOtpCode(QString::fromUtf8(c.text)), c.error) << c.text;
}

class OtpRowTest : public SignInFixture {
protected:
    void SetUp() override
    {
        SignInFixture::SetUp();
        page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        email = new QLineEdit;
        // The row keeps the address field and reads it when the button is pressed, so tests can
        // set the address after the row exists. The purpose given here is what appears in the
        // request body.
        row = new OtpFieldRow(email, QStringLiteral("register"), clock);
        layout->addWidget(email);
        layout->addWidget(row);
        navigator->push(std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/page")}, [this] { return page; }));
        button = row->sendButton();
    }

    void press() { QTest::mouseClick(button, Qt::LeftButton); }

    // These are plain pointers into the pushed page, to be used only while that page is open. The
    // button is a QPointer, so one test can see that it has been destroyed.
    QWidget *page = nullptr;
    QLineEdit *email = nullptr;
    OtpFieldRow *row = nullptr;
    QPointer<OtpSendButton> button;
};

TEST_F(OtpRowTest, AddressWithoutAtIsRefusedBeforeAnyRequest)
{
    for (const char *text : {"", "   ", "name.163.com"}) {
        dismissSnack();
        email->setText(QString::fromUtf8(text));
        press();
        EXPECT_EQ(snackText(), QStringLiteral("请先填写有效邮箱")) << text;
        EXPECT_EQ(snackColor(), signInNoticeColor(SignInNotice::missing));
    }
    // Lets a request that was wrongly started reach the backend, so that the empty list means
    // something.
    settle();
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_EQ(button->text(), QStringLiteral("获取验证码"));
}

TEST_F(OtpRowTest, SentCodeCoolsDownForSixtySeconds)
{
    // The reply is held back so that the button stays in its sending state until releaseHeld().
    backend.route("POST", QStringLiteral("/auth/send-otp"), FakeReply::json(QJsonObject{{"ok", true}}).held());
    email->setText(QStringLiteral("  Name@163.com "));
    press();
    press(); // a second press while sending is ignored
    ASSERT_TRUE(testing_support::waitUntil([this] { return backend.heldCount() == 1; }));
    EXPECT_EQ(button->text(), QStringLiteral("发送中..."));
    EXPECT_FALSE(button->isEnabled());

    backend.releaseHeld();
    ASSERT_TRUE(waitForSnack());
    EXPECT_EQ(snackText(), QStringLiteral("验证码已发送，请查收邮件"));
    EXPECT_EQ(snackColor(), signInNoticeColor(SignInNotice::done));
    const QList<RecordedRequest> sent = posts(QStringLiteral("/auth/send-otp"));
    ASSERT_EQ(sent.size(), 1);
    // The blanks around the address are gone but its capitals remain: it is trimmed, not
    // lowercased.
    EXPECT_EQ(sent.front().json(), (QJsonObject{{"email", "Name@163.com"}, {"purpose", "register"}}));

    EXPECT_EQ(button->text(), QStringLiteral("60s 后重发"));
    EXPECT_FALSE(button->isEnabled());
    // The label counts in whole seconds: one second takes 60 to 59, 58 more take it to 1, and the
    // last one brings back the original label.
    clock.advance(1s);
    EXPECT_EQ(button->text(), QStringLiteral("59s 后重发"));
    clock.advance(58s);
    EXPECT_EQ(button->text(), QStringLiteral("1s 后重发"));
    // Pressed with one second left, while the button is still disabled. The final count of one
    // request shows that the press did nothing.
    press();
    clock.advance(1s);
    EXPECT_EQ(button->text(), QStringLiteral("获取验证码"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_EQ(posts(QStringLiteral("/auth/send-otp")).size(), 1);
}

// The code is what the user types next: once it is mailed, the caret waits in its field.
TEST_F(OtpRowTest, TheCodeFieldTakesTheCaretOnceTheCodeIsSent)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    backend.route("POST", QStringLiteral("/auth/send-otp"), FakeReply::json(QJsonObject{{"ok", true}}));
    email->setText(QStringLiteral("name@163.com"));
    testing_support::clickThroughWindow(button);
    ASSERT_TRUE(waitForSnack());
    EXPECT_EQ(snackText(), QStringLiteral("验证码已发送，请查收邮件"));
    EXPECT_TRUE(row->codeField()->lineEdit()->hasFocus());
    // The keys go to the window and not to the field, so they arrive in the code field only if it
    // really has the focus.
    testing_support::typeThroughWindow(&window, QStringLiteral("123456"));
    EXPECT_EQ(row->code(), QStringLiteral("123456"));
}

TEST_F(OtpRowTest, OnlyTooManyRequestsCoolsDownAfterARefusal)
{
    struct Case {
        int status;
        QString label;
    };
    // Both replies carry the same detail text, so the status alone decides the label. The 429
    // comes last because it leaves the button cooling down, and a later press would send nothing.
    for (const Case &c : {Case{500, QStringLiteral("获取验证码")}, Case{429, QStringLiteral("60s 后重发")}}) {
        dismissSnack();
        backend.route("POST", QStringLiteral("/auth/send-otp"),
                      FakeReply::json(QJsonObject{{"detail", "发送太频繁"}}, c.status));
        email->setText(QStringLiteral("a@b.c"));
        press();
        ASSERT_TRUE(waitForSnack()) << c.status;
        settle();
        EXPECT_EQ(snackText(), QStringLiteral("发送太频繁")) << c.status;
        EXPECT_EQ(snackColor(), signInNoticeColor(SignInNotice::refused));
        EXPECT_EQ(button->text(), c.label) << c.status;
    }
}

TEST_F(OtpRowTest, ClosedPageGetsNoNoticeAndNoCoolDown)
{
    backend.route("POST", QStringLiteral("/auth/send-otp"), FakeReply::json(QJsonObject{{"ok", true}}).held());
    email->setText(QStringLiteral("a@b.c"));
    press();
    ASSERT_TRUE(testing_support::waitUntil([this] { return backend.heldCount() == 1; }));
    navigator->pushReplacementNamed(QStringLiteral("/other"));
    // Runs the deletions queued with deleteLater now, so the page and its button are gone before
    // the reply is released.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(button.isNull());

    // The answer arrives after its button has been destroyed. The code awaiting it must notice
    // that, and neither show a notice nor start a timer.
    backend.releaseHeld();
    ASSERT_TRUE(testing_support::waitUntil([this] { return backend.heldCount() == 0; }));
    settle();
    EXPECT_EQ(snackText(), QString());
    EXPECT_EQ(clock.pendingTimers(), 0);
}

// Uses the base fixture directly, since the function needs just a widget for its notice. The
// caller passes no purpose, yet the body must name registration. Success returns true without a
// word; a refusal returns false and shows the backend's own text.
TEST_F(SignInFixture, PreVerificationAlwaysAsksForRegistrationAndExplainsARefusal)
{
    backend.route("POST", QStringLiteral("/auth/verify-otp"), FakeReply::json(QJsonObject{{"ok", true}}));
    EXPECT_TRUE(testing_support::await(preVerifyOtp(&window, QStringLiteral("123456"), QStringLiteral("a@163.com"))));
    const QList<RecordedRequest> sent = posts(QStringLiteral("/auth/verify-otp"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.front().json(), (QJsonObject{{"email", "a@163.com"}, {"code", "123456"}, {"purpose", "register"}}));
    EXPECT_EQ(snackText(), QString());

    backend.route("POST", QStringLiteral("/auth/verify-otp"),
                  FakeReply::json(QJsonObject{{"detail", "验证码已过期"}}, 400));
    EXPECT_FALSE(testing_support::await(preVerifyOtp(&window, QStringLiteral("123456"), QStringLiteral("a@163.com"))));
    EXPECT_EQ(snackText(), QStringLiteral("验证码已过期"));
    EXPECT_EQ(snackColor(), signInNoticeColor(SignInNotice::refused));
}

} // namespace
