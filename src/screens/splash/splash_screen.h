#pragma once

#include "screens/splash/splash_dependencies.h"
#include "screens/splash/token_check.h"

#include <QWidget>

#include <chrono>

#include <qcorotask.h>

class QVariantAnimation;

// The first page: plays the logo animation while it decides, once per
// process, where the user goes. A stored session the server accepts (or
// cannot answer for) leads home, past the cookie question while it has no
// answer; no session or a refused one leads to the login page.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds animationDuration{2500};
    static constexpr std::chrono::milliseconds tokenCheckLimit{10000};

    explicit SplashScreen(SplashDependencies dependencies, QWidget *parent = nullptr);
    ~SplashScreen() override;

    double animationValue() const;

    // Lets the next splash decide again.
    static void resetForTesting() { _decisionStarted = false; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    enum class Destination { home, login };

    QCoro::Task<> _validateAndNavigate();
    QCoro::Task<TokenCheck> _verifyToken();
    void _cacheProfile(const QJsonValue &profile);
    QCoro::Task<> _clearLocalAuth();
    void _startLoggedInBackgroundServices(const QString &userId);
    void _warmHomeProvidersInBackground();
    void _checkCookieAndGo();
    QCoro::Task<> _showCookieConsentDialog();
    void _onCookieResult(bool accepted);
    void _doNavigate(Destination destination);

    SplashDependencies _deps;
    QVariantAnimation *_controller;
    bool _navigated = false;
    bool _showConsent = false;

    static inline bool _decisionStarted = false;
};
