/*
 * Runs AuthService against a fake backend and checks the requests it sends, which reads share or
 * reuse an answer, and what drops a remembered one. A large table covers each operation's method,
 * path, body and repeat behaviour; the tests after it go into the timing. Those start reads
 * without waiting, hold replies at the backend or move the test clock, and then count the requests
 * that arrived. The tests share one AuthService instance and one ApiClient, and the last one
 * replaces the client underneath the service.
 */
#include "services/api/auth/auth_service.h"

#include "services/api/api_client.h"
#include "services/api/request_cancelled_exception.h"
#include "support/api_service_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/account_routes.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/wait_until.h"

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::start;
using testing_support::waitDone;
using testing_support::waitUntil;

namespace {

class AuthServiceTest : public ApiServiceTest {
protected:
    // Installs the normal account routes after the base set-up, so a test has to replace only the
    // route whose answer it wants to change.
    void SetUp() override
    {
        ApiServiceTest::SetUp();
        installAccountRoutes(backend);
        // The passwords sent by the tests below are added to the fixture's list of secrets; a new
        // password used in a test belongs here too.
        secrets << "pw-Secret-1"
                << "pw-Secret-2";
    }
};

TEST_F(AuthServiceTest, EveryOperationSendsItsRequest)
{
    AuthService &auth = AuthService::instance();
    // The same object is passed in and expected as the body, so registration has to go out with
    // nothing added, dropped or renamed.
    const QJsonObject registration{
        {"username", "neo"}, {"email", "neo@example.com"}, {"password", "pw-Secret-1"}, {"email_code", "123456"}};
    const QJsonObject profile{{"display_name", "尼奥"}, {"bio", ""}};
    const QJsonObject privacy{{"show_email", true}};
    const auto user = answerHolds("username");
    // A row gives a name, the call, the expected request, what a repeated call does and a check on
    // the answer. Plain reads are Repeat::Shared; writes are Repeat::SentAgain, and so is getUser
    // with its second argument true. Without a code, login leaves email_code out of the body
    // altogether. The password " pw-Secret-1 " must keep its spaces, since trimming would change
    // it. verifyOtp is called with two arguments, yet its body carries the purpose "register".
    expectCalls({
        {"login without code",
         [&] { return auth.login(QStringLiteral("a@b.cn"), QStringLiteral("pw-Secret-1"), std::nullopt); },
         {"POST", "/auth/login", {}, QJsonObject{{"email", "a@b.cn"}, {"password", "pw-Secret-1"}}},
         Repeat::SentAgain,
         answerHolds("access_token")},
        {"login with empty code",
         [&] { return auth.login(QStringLiteral("a@b.cn"), QStringLiteral("pw-Secret-1"), QString("")); },
         {"POST", "/auth/login", {}, QJsonObject{{"email", "a@b.cn"}, {"password", "pw-Secret-1"}}},
         Repeat::SentAgain,
         answerHolds("user")},
        {"login with code",
         [&] { return auth.login(QStringLiteral("a@b.cn"), QStringLiteral(" pw-Secret-1 "), QString("654321")); },
         {"POST",
          "/auth/login",
          {},
          QJsonObject{{"email", "a@b.cn"}, {"password", " pw-Secret-1 "}, {"email_code", "654321"}}},
         Repeat::SentAgain,
         answerHolds("access_token")},
        {"register",
         [&] { return auth.register_(registration); },
         {"POST", "/auth/register", {}, registration},
         Repeat::SentAgain,
         answerHolds("access_token")},
        {"send code",
         [&] { return auth.sendOtp(QStringLiteral("a@b.cn"), QStringLiteral("reset_password")); },
         {"POST", "/auth/send-otp", {}, QJsonObject{{"email", "a@b.cn"}, {"purpose", "reset_password"}}},
         Repeat::SentAgain,
         answerHolds("message")},
        {"check code",
         [&] { return auth.verifyOtp(QStringLiteral("a@b.cn"), QStringLiteral("123456")); },
         {"POST",
          "/auth/verify-otp",
          {},
          QJsonObject{{"email", "a@b.cn"}, {"code", "123456"}, {"purpose", "register"}}},
         Repeat::SentAgain,
         answerHolds("valid")},
        {"reset password",
         [&] {
        // The one-time code travels as "code" here and as "email_code" in login and registration,
        // so the two names can't be merged.
        return auth.resetPassword(QStringLiteral("a@b.cn"), QStringLiteral("123456"), QStringLiteral("pw-Secret-2"));
         },
         {"POST",
          "/auth/reset-password",
          {},
          QJsonObject{{"email", "a@b.cn"}, {"code", "123456"}, {"new_password", "pw-Secret-2"}}},
         Repeat::SentAgain,
         answerHolds("message")},
        {"change password",
         [&] { return auth.changePassword(QStringLiteral("pw-Secret-1"), QStringLiteral("pw-Secret-2")); },
         {"POST",
          "/auth/change-password",
          {},
          QJsonObject{{"old_password", "pw-Secret-1"}, {"new_password", "pw-Secret-2"}}},
         Repeat::SentAgain,
         answerHolds("message")},
        {"own profile",
         [&] { return auth.getProfile(); },
         {"GET", "/auth/profile", {}, std::nullopt},
         Repeat::Shared,
         user},
        {"update profile",
         [&] { return auth.updateProfile(profile); },
         {"PUT", "/auth/profile", {}, profile},
         Repeat::SentAgain,
         user},
        {"user", [&] { return auth.getUser(7); }, {"GET", "/auth/users/7", {}, std::nullopt}, Repeat::Shared, user},
        {"user, forced",
         [&] { return auth.getUser(8, true); },
         {"GET", "/auth/users/8", {}, std::nullopt},
         Repeat::SentAgain,
         user},
        {"privacy",
         [&] { return auth.getPrivacy(); },
         {"GET", "/auth/privacy", {}, std::nullopt},
         Repeat::Shared,
         answerHolds("show_email")},
        {"update privacy",
         [&] { return auth.updatePrivacy(privacy); },
         {"PUT", "/auth/privacy", {}, privacy},
         Repeat::SentAgain,
         answerHolds("show_email")},
        {"delete account",
         [&] { return auth.deleteAccount(); },
         {"DELETE", "/auth/account", {}, std::nullopt},
         Repeat::SentAgain,
         answerHolds("message")},
    });
}

TEST_F(AuthServiceTest, ProfileReadsInTheSameMomentShareOneRequestAndItsAnswerIsReusedLater)
{
    AuthService &auth = AuthService::instance();
    // Both reads are started before either is waited for; awaiting the first would finish it and
    // test reuse instead of sharing.
    auto first = start(auth.getProfile());
    auto second = start(auth.getProfile());
    ASSERT_TRUE(waitDone(first));
    ASSERT_TRUE(waitDone(second));
    EXPECT_EQ(first->result().data, second->result().data);

    // Ten seconds later by the test clock the answer must still be remembered, so three reads in
    // total add up to one request.
    clock.advance(10s);
    const RawApiResponse later = await(auth.getProfile());
    EXPECT_EQ(later.data, first->result().data);
    EXPECT_EQ(sent("GET", "/auth/profile"), 1);
}

TEST_F(AuthServiceTest, ForcedUserReadCancelsTheReadInFlightAndLeavesNothingRemembered)
{
    AuthService &auth = AuthService::instance();
    // The held reply keeps the first read in flight for as long as the test needs it.
    backend.route("GET", "/auth/users/*", FakeReply::json(FakeRecords::user(7)).held());
    auto waiting = start(auth.getUser(7));
    // Waits until the request has reached the backend; a forced read sent earlier might find
    // nothing in flight to cancel.
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));

    // From here on replies come at once, while the request already held stays held. Without this
    // the forced read would wait as well.
    backend.route("GET", "/auth/users/*", FakeReply::json(FakeRecords::user(7)));
    const RawApiResponse forced = await(auth.getUser(7, true));
    EXPECT_TRUE(forced.success);
    ASSERT_TRUE(waitDone(waiting));
    // The cancelled caller gets an exception and not an unsuccessful answer, so code awaiting
    // getUser has to be ready for it.
    EXPECT_THROW(waiting->result(), RequestCancelledException);

    await(auth.getUser(7));
    // The held read, the forced one and the plain one after it make three. A count of 2 would mean
    // that the forced answer had been remembered.
    EXPECT_EQ(sent("GET", "/auth/users/7"), 3);
    backend.releaseHeld();
}

TEST_F(AuthServiceTest, OnlyASuccessfulPrivacyUpdateDropsTheRememberedPrivacyRead)
{
    AuthService &auth = AuthService::instance();
    await(auth.getPrivacy());
    // Makes the update fail on the server, so the privacy answer read above is still right and
    // must stay remembered: the count below remains 1.
    backend.route("PUT", "/auth/privacy",
                  FakeReply::json(FakeRecords::errorBody("INTERNAL_ERROR", "服务器错误", true), 500));
    const RawApiResponse failed = await(auth.updatePrivacy({{QStringLiteral("show_email"), true}}));
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.statusCode, 500);
    await(auth.getPrivacy());
    EXPECT_EQ(sent("GET", "/auth/privacy"), 1);

    // Installing the routes again replaces the failing PUT with the working one.
    installAccountRoutes(backend);
    EXPECT_TRUE(await(auth.updatePrivacy({{QStringLiteral("show_email"), true}})).success);
    const RawApiResponse fresh = await(auth.getPrivacy());
    // The successful update dropped the remembered answer, so this read goes to the backend and
    // brings the new value.
    EXPECT_EQ(sent("GET", "/auth/privacy"), 2);
    EXPECT_EQ(fresh.data->toObject().value("show_email"), true);
}

TEST_F(AuthServiceTest, RefusalsComeBackAsUnsuccessfulAnswers)
{
    AuthService &auth = AuthService::instance();
    backend.route("POST", "/auth/login",
                  FakeReply::json(FakeRecords::errorBody("TOO_MANY_ATTEMPTS", "登录失败次数过多，请输入验证码"), 429));
    // A refusal by the server is returned, not thrown: await() gives an answer with success false,
    // no data, and the status, code and message of the error body.
    const RawApiResponse refused =
        await(auth.login(QStringLiteral("a@b.cn"), QStringLiteral("pw-Secret-1"), std::nullopt));
    EXPECT_FALSE(refused.success);
    EXPECT_FALSE(refused.data.has_value());
    EXPECT_EQ(refused.statusCode, 429);
    EXPECT_EQ(refused.code, "TOO_MANY_ATTEMPTS");
    EXPECT_EQ(refused.message, "登录失败次数过多，请输入验证码");
}

TEST_F(AuthServiceTest, TheSharedInstanceKeepsWorkingWhenTheClientIsReplaced)
{
    // Uses the service once with the first client, so that it would already have had the chance to
    // hold on to it.
    EXPECT_TRUE(await(AuthService::instance().getUser(3)).success);
    ApiClient::resetForTesting(backend.baseUrl(), &clock);
    // The token is set again after the reset, and the request for user 4 must carry it as
    // access_token. That shows the service working through the new client and its token.
    ApiClient::setToken(kToken);
    EXPECT_TRUE(await(AuthService::instance().getUser(4)).success);
    EXPECT_EQ(backend.requests().constLast().queryValue("access_token"), kToken);
}

} // namespace
