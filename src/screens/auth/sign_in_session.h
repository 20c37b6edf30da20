#pragma once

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
