#pragma once

#include "services/api/api_response.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

#include <qcorotask.h>

class FormTextField;
class QPushButton;

// Asks for the current password, a new one and its confirmation, all hidden
// behind "•" and taken exactly as typed. The new password is checked for
// length, then for agreement, before anything is sent; the current one is
// left to the server. Success closes the dialog with a green notice; a refusal
// keeps it open with the server's reason. Escape or closing the window
// cancels; a change already sent then still completes on the server, quietly.
// Whatever was typed is cleared when the dialog closes.
class ChangePasswordDialog : public QDialog {
    Q_OBJECT
public:
    using ChangePassword = std::function<QCoro::Task<RawApiResponse>(QString oldPassword, QString newPassword)>;

    ChangePasswordDialog(ChangePassword changePassword, QWidget *parent);

    FormTextField *currentField() const { return _current; }
    FormTextField *newField() const { return _new; }
    FormTextField *confirmationField() const { return _confirmation; }
    QPushButton *confirmButton() const { return _confirm; }
    QPushButton *cancelButton() const { return _cancel; }

    // The notice for a new password the client refuses, in the order the
    // rules are applied: length (at least 6 characters), then agreement.
    static std::optional<QString> newPasswordProblem(const QString &newPassword, const QString &confirmation);

protected:
    void done(int result) override;

private:
    void notify(const QString &text, const QColor &background);

    ChangePassword _changePassword;
    QWidget *_host; // where the notices show: the page beneath, which outlives the dialog
    FormTextField *_current;
    FormTextField *_new;
    FormTextField *_confirmation;
    QPushButton *_cancel;
    QPushButton *_confirm;
    QCoro::Task<> _submit();
};
