/*
 * Asks the server to check a code and turns the outcome into a bool, with a notice on the page for
 * a refusal or an exception. The page is held by a guarded pointer: if it is deleted during the
 * wait, the answer still arrives but no notice is shown.
 */
#include "screens/auth/pre_verify_otp.h"

#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "screens/auth/sign_in_notice.h"
#include "services/api/auth/auth_service.h"

#include <QPointer>
#include <QWidget>

// The strings are taken by value so that the coroutine owns them.
QCoro::Task<bool> preVerifyOtp(QWidget *page, QString code, QString email)
{
    QPointer<QWidget> shown(page);
    try {
        QCoro::Task<RawApiResponse> checking = AuthService::instance().verifyOtp(email, code);
        const RawApiResponse response = co_await std::move(checking);
        if (response.success)
            co_return true;
        const QString message = response.message.value_or(QString());
        if (shown)
            showSignInNotice(shown, SignInNotice::refused,
                             message.isEmpty() ? QStringLiteral("验证码校验失败") : message);
    } catch (...) {
        if (shown)
            showSignInNotice(shown, SignInNotice::refused, QStringLiteral("网络错误: ") + currentExceptionText());
    }
    co_return false;
}
