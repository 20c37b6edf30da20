#pragma once

#include "providers/auth/auth_state.h"

#include <QObject>
#include <QString>

#include <optional>

#include <qcorotask.h>

// What the sign-in pages need of the session: its sign-in and registration
// operations and the parts of its state they show.
class SignInSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool requiresEmailCode() const = 0;
    // The address the code was asked for; absent when the session does not know it.
    virtual std::optional<QString> emailCodeAddress() const = 0;
    // The address of the account whose session ended by itself, if any.
    virtual std::optional<QString> expiredAccountEmail() const = 0;
    // Whether signing in as `email` needs the mailed code: the demand belongs to the address it was made for.
    bool requiresEmailCodeFor(const QString &email) const
    {
        const std::optional<QString> address = emailCodeAddress();
        return requiresEmailCode() && (!address || sameEmailAddress(*address, email));
    }
    virtual bool isLoading() const = 0;
    virtual std::optional<QString> error() const = 0;

    virtual QCoro::Task<bool> login(QString email, QString password, std::optional<QString> emailCode) = 0;
    virtual QCoro::Task<bool> registerAccount(QString email, QString emailCode, QString password, QString username) = 0;
    // Drops the home screen's data of an earlier session, so that it is
    // loaded anew for the user who has just signed in, and sends what that
    // user typed in an earlier run and never sent.
    virtual void renewHomeData() = 0;

Q_SIGNALS:
    void stateChanged();
};
