/*
 * Declares a sign-in session backed by a provider container. State changes come in through one
 * subscription and go out as the base class's signal, while the overrides answer from the
 * container's auth state.
 */
#pragma once

#include "platform/providers/provider_container.h"
#include "providers/auth/auth_state.h"
#include "screens/auth/sign_in_session.h"

// The sign-in pages' session: the run's session notifier (authProvider).
class AuthSignInSession final : public SignInSession {
    Q_OBJECT
public:
    explicit AuthSignInSession(ProviderContainer &container, QObject *parent = nullptr);

    bool requiresEmailCode() const override;
    std::optional<QString> emailCodeAddress() const override;
    std::optional<QString> expiredAccountEmail() const override;
    bool isLoading() const override;
    std::optional<QString> error() const override;

    QCoro::Task<bool> login(QString email, QString password, std::optional<QString> emailCode) override;
    QCoro::Task<bool> registerAccount(QString email, QString emailCode, QString password, QString username) override;
    void renewHomeData() override;

private:
    const AuthState &state() const;

    // Held by reference, so the container must outlive this session: every getter and sign-in call
    // goes through it.
    ProviderContainer &_container;
    ProviderSubscription _subscription;
};
