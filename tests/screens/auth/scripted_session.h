/*
 * Stands in for the sign-in session and the real-time connection, so that a test decides how and
 * when each attempt ends. A login or registration records its arguments, turns loading on and
 * suspends on a pending answer; `answer` then stores the error, turns loading off and resumes the
 * waiting call with the result. The channel needs no such second step: it acts during the connect
 * call itself, as `onConnect` says.
 */
#pragma once

#include "platform/async/task_helpers.h"
#include "screens/auth/realtime_connection.h"
#include "screens/auth/sign_in_session.h"

#include <QList>

#include <stdexcept>

// A session whose answers the test gives: every call is recorded and waits
// for the answer the test completes.
class ScriptedSession final : public SignInSession {
public:
    struct Call {
        QString email;
        QString password;
        std::optional<QString> code;
        QString username{};
    };

    bool requiresEmailCode() const override { return _requiresCode; }
    std::optional<QString> emailCodeAddress() const override { return std::nullopt; }
    std::optional<QString> expiredAccountEmail() const override { return std::nullopt; }
    bool isLoading() const override { return _loading; }
    std::optional<QString> error() const override { return _error; }

    QCoro::Task<bool> login(QString email, QString password, std::optional<QString> emailCode) override
    {
        logins.append({email, password, emailCode});
        co_return co_await run();
    }
    QCoro::Task<bool> registerAccount(QString email, QString emailCode, QString password, QString username) override
    {
        // The parameters arrive with the code before the password, while `Call` stores the
        // password first.
        registrations.append({email, password, emailCode, username});
        co_return co_await run();
    }
    void renewHomeData() override { ++homeDataDrops; }

    void demandCode(bool demanded)
    {
        _requiresCode = demanded;
        Q_EMIT stateChanged();
    }
    // The session ended by itself and left its message for the user.
    void endWithMessage(const QString &message)
    {
        _error = message;
        Q_EMIT stateChanged();
    }
    // Ends the running call: true signs in; false leaves `error`.
    void answer(bool success, std::optional<QString> error = std::nullopt)
    {
        _error = std::move(error);
        _loading = false;
        Q_EMIT stateChanged();
        // Replaced before it is completed, so a call that starts because this one ended waits on a
        // fresh answer instead of finding the finished one.
        Pending<bool> running = _pending;
        _pending = Pending<bool>();
        running.complete(success);
    }

    QList<Call> logins;
    QList<Call> registrations;
    int homeDataDrops = 0;

private:
    QCoro::Task<bool> run()
    {
        _loading = true;
        Q_EMIT stateChanged();
        // The coroutine keeps its own copy, because `answer` replaces the member while this call
        // is still waiting.
        Pending<bool> pending = _pending;
        co_return co_await pending.wait();
    }

    bool _requiresCode = false;
    bool _loading = false;
    std::optional<QString> _error;
    Pending<bool> _pending;
};

// A real-time channel the test brings up (or not).
class ScriptedChannel final : public RealtimeConnection {
public:
    enum class OnConnect { stayDown, comeUp, fail };

    bool isConnected() const override { return connected; }
    QCoro::Task<> connectChannel() override
    {
        ++connectCalls;
        // Thrown inside a coroutine, so the error reaches the caller when it awaits the task; the
        // attempt has been counted by then.
        if (onConnect == OnConnect::fail)
            throw std::runtime_error("socket refused");
        if (onConnect == OnConnect::comeUp)
            bringUp();
        co_return;
    }

    void bringUp()
    {
        connected = true;
        Q_EMIT connectionChanged(true);
    }

    bool connected = false;
    OnConnect onConnect = OnConnect::stayDown;
    int connectCalls = 0;
};
