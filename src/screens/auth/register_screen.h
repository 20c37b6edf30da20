#pragma once

#include "platform/async/clock.h"
#include "platform/ui/forms/form_group.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

class FormTextField;
class OtpFieldRow;
class PasswordVisibilityToggle;
class PrimaryButton;
class QCheckBox;
class QVBoxLayout;
class RealtimeConnection;
class ScrollingFormColumn;
class SignInSession;
class TextSpanLine;

// Creates an account: user name, an address of the allowed mail provider, a
// mailed code (checked with the server first) and a password typed twice,
// after the user accepted the agreement. The new account is signed in: the
// page hands over to home as the sign-in page does.
class RegisterScreen : public QWidget {
    Q_OBJECT
public:
    RegisterScreen(SignInSession &session, RealtimeConnection &channel, Clock &clock = Clock::system(),
                   QWidget *parent = nullptr);

    FormTextField *usernameField() const { return _username; }
    FormTextField *emailField() const { return _email; }
    OtpFieldRow *codeRow() const { return _codeRow; }
    FormTextField *passwordField() const { return _password; }
    FormTextField *confirmationField() const { return _confirmation; }
    QCheckBox *agreementBox() const { return _agreed; }
    TextSpanLine *agreementLine() const { return _agreementLine; }
    PrimaryButton *registerButton() const { return _button; }

private:
    // The form column, which scrolls beneath the app bar.
    ScrollingFormColumn *_buildForm(Clock &clock);
    void _buildAgreement(QVBoxLayout *column);
    void _followSession();
    QCoro::Task<> _register();

    QPointer<SignInSession> _session;
    RealtimeConnection &_channel;
    Clock &_clock;
    FormGroup _form;
    FormTextField *_username = nullptr;
    FormTextField *_email = nullptr;
    OtpFieldRow *_codeRow = nullptr;
    FormTextField *_password = nullptr;
    PasswordVisibilityToggle *_passwordToggle = nullptr;
    FormTextField *_confirmation = nullptr;
    QCheckBox *_agreed = nullptr;
    TextSpanLine *_agreementLine = nullptr;
    PrimaryButton *_button = nullptr;
    bool _submitting = false;
};
