#pragma once

#include "platform/async/clock.h"
#include "platform/ui/forms/form_group.h"

#include <QWidget>

#include <qcorotask.h>

class FormTextField;
class OtpFieldRow;
class PasswordVisibilityToggle;
class PrimaryButton;
class ScrollingFormColumn;

// Sets a new password with a mailed code for a user who cannot sign in. The
// server checks the code together with the reset; the user is not signed in.
class ForgotPasswordScreen : public QWidget {
    Q_OBJECT
public:
    explicit ForgotPasswordScreen(Clock &clock = Clock::system(), QWidget *parent = nullptr);

    FormTextField *emailField() const { return _email; }
    OtpFieldRow *codeRow() const { return _codeRow; }
    FormTextField *passwordField() const { return _password; }
    FormTextField *confirmationField() const { return _confirmation; }
    PasswordVisibilityToggle *passwordToggle() const { return _passwordToggle; }
    PasswordVisibilityToggle *confirmationToggle() const { return _confirmationToggle; }
    PrimaryButton *submitButton() const { return _button; }

private:
    // The form column, which scrolls beneath the app bar.
    ScrollingFormColumn *_buildForm(Clock &clock);
    QCoro::Task<> _submit();
    void _setSubmitting(bool submitting);

    FormGroup _form;
    FormTextField *_email = nullptr;
    OtpFieldRow *_codeRow = nullptr;
    FormTextField *_password = nullptr;
    FormTextField *_confirmation = nullptr;
    PasswordVisibilityToggle *_passwordToggle = nullptr;
    PasswordVisibilityToggle *_confirmationToggle = nullptr;
    PrimaryButton *_button = nullptr;
    bool _submitting = false;
};
