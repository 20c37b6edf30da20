/*
 * Declares the login page: its widgets, the accessors to them and the coroutines behind its
 * button. The widget pointers are filled in while the constructor builds the page and keep their
 * values afterwards. The session is held so that its destruction can be noticed, while channel and
 * clock are plain references.
 */
#pragma once

#include "platform/async/clock.h"
#include "platform/ui/forms/form_group.h"
#include "screens/auth/signed_in_home.h"

#include <QPointer>
#include <QWidget>

#include <chrono>

#include <qcorotask.h>

class FormTextField;
class OtpFieldRow;
class PasswordVisibilityToggle;
class PrimaryButton;
class QVBoxLayout;
class RealtimeConnection;
class SignInSession;
class TextButton;
class TextSpanLine;

// Signs a user in with e-mail and password (and a mailed code once the server
// has refused too many attempts). Only when the real-time channel is up does
// it hand over to the home screen.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    // Taken from SignedInHome, so the limit has one definition and the two cannot drift apart.
    static constexpr std::chrono::milliseconds connectionLimit = SignedInHome::connectionLimit;

    LoginScreen(SignInSession &session, RealtimeConnection &channel, Clock &clock = Clock::system(),
                QWidget *parent = nullptr);

    FormTextField *emailField() const { return _email; }
    FormTextField *passwordField() const { return _password; }
    PasswordVisibilityToggle *passwordToggle() const { return _passwordToggle; }
    OtpFieldRow *codeRow() const { return _codeRow; }
    PrimaryButton *loginButton() const { return _button; }
    TextButton *forgotPasswordButton() const { return _forgot; }
    TextButton *registerButton() const { return _register; }
    TextSpanLine *agreementLine() const { return _agreementLine; }
    bool isBusy() const { return _busy; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _buildHeader(QVBoxLayout *column);
    void _buildFields(QVBoxLayout *column, Clock &clock);
    void _buildFooter(QVBoxLayout *column);
    void _followSession();
    void _openRegistration();
    QCoro::Task<> _login();
    QCoro::Task<> _signIn();
    void _setBusy(bool busy);

    // Becomes null when the session is destroyed, which can happen during a wait; the code tests
    // it before use.
    QPointer<SignInSession> _session;
    // Channel and clock are not guarded like the session, so both must outlive the page.
    RealtimeConnection &_channel;
    Clock &_clock;
    FormGroup _form;
    FormTextField *_email = nullptr;
    FormTextField *_password = nullptr;
    PasswordVisibilityToggle *_passwordToggle = nullptr;
    // Exists for the whole life of the page; only its visibility follows the demand for a code.
    OtpFieldRow *_codeRow = nullptr;
    PrimaryButton *_button = nullptr;
    TextButton *_forgot = nullptr;
    TextButton *_register = nullptr;
    TextSpanLine *_agreementLine = nullptr;
    // While set, _login returns at once, which covers Enter as well as the button.
    bool _busy = false;
    // Set by the first showEvent and not cleared again.
    bool _shownBefore = false;
};
