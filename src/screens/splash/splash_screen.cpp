/*
 * Decides the first page while the logo animation plays. The constructor starts the animation and
 * queues _validateAndNavigate(), which waits for the session to be restored, reads the stored
 * token and user id, and checks the token against the server. A refused token is wiped before the
 * login page opens; otherwise the background services start and the cookie question may come
 * before home. Every route ends in _doNavigate(), which lets one navigation through. The tasks can
 * outlive the widget, so they test a QPointer after waiting before they touch members.
 */
#include "screens/splash/splash_screen.h"

#include "config/theme_palette.h"
#include "platform/async/clock.h"
#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/prefs/preferences_store.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "routes/app_routes.h"
#include "routes/route_pages.h"
#include "screens/splash/cookie_consent_sheet.h"
#include "services/api/api_client.h"
#include "services/api/auth/stored_session.h"
#include "services/cache/cache_keys.h"
#include "services/cache/data_layer.h"
#include "services/system/app_runtime_info.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace {

const QString consentKey = QStringLiteral("cookie_consent");

bool isBlank(const std::optional<QString> &value)
{
    return !value || value->isEmpty();
}

// Runs detached and can outlast the splash, so it holds its own share of the preferences.
QCoro::Task<> storeConsent(std::shared_ptr<PreferencesStore> preferences)
{
    try {
        co_await preferences->setBool(consentKey, true);
    } catch (...) {
        // Not reported: the question simply comes again at the next start.
    }
}

// Takes the user id by value, because the caller's stored values are gone once its own task ends.
// Errors stop here as a log line, since nobody waits for the result.
QCoro::Task<> openDatabase(DataLayer *dataLayer, QString userId)
{
    try {
        co_await dataLayer->initDb(userId);
    } catch (...) {
        logLine(QStringLiteral("Splash"), QStringLiteral("background DB init failed: ") + currentExceptionText());
    }
}

double clamp01(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

SplashScreen::SplashScreen(SplashDependencies dependencies, QWidget *parent)
    : QWidget(parent), _deps(std::move(dependencies)), _controller(new QVariantAnimation(this))
{
    setAutoFillBackground(true);
    _controller->setStartValue(0.0);
    _controller->setEndValue(1.0);
    _controller->setDuration(int(animationDuration.count()));
    // Each animation step only asks for a repaint; paintEvent() derives the whole picture from the
    // current value.
    connect(_controller, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    _controller->start();
    // The decision may navigate at once, which needs the page in its navigator first.
    QTimer::singleShot(0, this, [this] { startDetached(_validateAndNavigate(), QStringLiteral("SplashScreen")); });
}

SplashScreen::~SplashScreen() = default;

double SplashScreen::animationValue() const
{
    return _controller->currentValue().toDouble();
}

QCoro::Task<> SplashScreen::_validateAndNavigate()
{
    QPointer<SplashScreen> self(this);
    try {
        if (_decisionStarted)
            co_return;
        // Set before the first co_await, so that no second run can pass the test while this one is
        // suspended.
        _decisionStarted = true;
        if (_deps.sessionRestored) {
            QCoro::Task<> restoring = _deps.sessionRestored();
            co_await std::move(restoring);
            if (!self)
                co_return;
        }

        const StoredSession::Values stored = StoredSession(_deps.preferences).read();
        const std::optional<QString> &token = stored.token;
        const std::optional<QString> &userId = stored.userId;
        // Both values are needed: a token without a user id leads to the login page just as no
        // token does.
        if (isBlank(token) || isBlank(userId)) {
            _doNavigate(Destination::login);
            co_return;
        }
        // Must come before _verifyToken(), whose request goes through the same ApiClient.
        ApiClient::setToken(*token);

        const TokenCheck check = co_await _verifyToken();
        if (!self)
            co_return;
        if (check == TokenCheck::refused) {
            // The wipe is awaited, so the login page does not open while the refused session is
            // still being removed.
            co_await _clearLocalAuth();
            if (self)
                _doNavigate(Destination::login);
            co_return;
        }
        if (check == TokenCheck::valid)
            logLine(QStringLiteral("Splash"), QStringLiteral("✅ HTTP token 验证通过"));
        else
            logLine(QStringLiteral("Splash"), QStringLiteral("token check got no answer; keeping the stored session"));
        _startLoggedInBackgroundServices(*userId);
        _checkCookieAndGo();
    } catch (...) {
        writeLogLine(QStringLiteral("SplashScreen validate error: ") + currentExceptionText());
        // An error anywhere above, even one from the wipe, still leads off the splash, to the
        // login page.
        if (self)
            self->_doNavigate(Destination::login);
    }
}

QCoro::Task<TokenCheck> SplashScreen::_verifyToken()
{
    QPointer<SplashScreen> self(this);
    RawApiResponse answer;
    try {
        // The check may take 10000 ms at most. A time-out or a thrown network error becomes
        // `unreachable`, which keeps the stored session, so starting offline does not sign the
        // user out.
        QCoro::Task<RawApiResponse> request = withTimeout(ApiClient::instance().get(QStringLiteral("/auth/profile")),
                                                          tokenCheckLimit, QStringLiteral("token check"), *_deps.clock);
        answer = co_await std::move(request);
    } catch (const TimeoutException &) {
        co_return TokenCheck::unreachable;
    } catch (...) {
        // Not an answer from the server, so nothing is known about the session.
        logLine(QStringLiteral("Splash"), QStringLiteral("token check failed (non-fatal)"));
        co_return TokenCheck::unreachable;
    }
    const TokenCheck check = classifyProfileAnswer(answer);
    // `valid` implies that `answer.data` holds a value, which makes the dereferences below sound;
    // `self` covers a splash destroyed during the request.
    if (check == TokenCheck::valid && self) {
        _cacheProfile(*answer.data);
        if (_deps.acceptProfile)
            _deps.acceptProfile(*answer.data);
    }
    co_return check;
}

void SplashScreen::_cacheProfile(const QJsonValue &profile)
{
    // The cache entry is keyed by the stored user id, and without one the profile is not cached.
    const std::optional<QString> userId = StoredSession(_deps.preferences).read().userId;
    if (isBlank(userId))
        return;
    startDetached(_deps.dataLayer->write(CacheKeys::userProfile(*userId), profile), QStringLiteral("profile cache"));
}

QCoro::Task<> SplashScreen::_clearLocalAuth()
{
    // Copied before the first co_await: the splash can be destroyed during the wipe, and the steps
    // after it use only these locals and static calls, so the wipe still runs to its end.
    std::shared_ptr<PreferencesStore> preferences = _deps.preferences;
    DataLayer *dataLayer = _deps.dataLayer;
    if (_deps.disconnectRealtime)
        co_await _deps.disconnectRealtime();
    ApiClient::setToken(std::nullopt);
    // Nothing can have signed in behind the splash yet: the whole stored session goes.
    QCoro::Task<bool> removing = StoredSession(preferences)
                                     .removeKeys({StoredSession::accessTokenKey, StoredSession::currentUserIdKey,
                                                  StoredSession::currentUserJsonKey},
                                                 SessionToEnd::whateverIsStored());
    co_await std::move(removing);
    dataLayer->clearAll();
    ApiClient::requestManager().clearAll();
    co_await dataLayer->closeDb();
}

void SplashScreen::_startLoggedInBackgroundServices(const QString &userId)
{
    // Detached, so that going home does not wait for the database to open.
    startDetached(openDatabase(_deps.dataLayer, userId), QStringLiteral("Splash"));
    _warmHomeProvidersInBackground();
}

void SplashScreen::_warmHomeProvidersInBackground()
{
    // The zero timer waits for the event loop, so _checkCookieAndGo(), called right after this,
    // has run before the providers are rebuilt.
    QTimer::singleShot(0, this, [this] {
        if (_deps.warmHomeProviders)
            _deps.warmHomeProviders();
    });
}

void SplashScreen::_checkCookieAndGo()
{
    bool consented = false;
    try {
        // A missing value counts as not yet asked. If reading throws, the user goes home without
        // the question.
        consented = _deps.preferences->getBool(consentKey).value_or(false);
    } catch (...) {
        _doNavigate(Destination::home);
        return;
    }
    if (consented) {
        _doNavigate(Destination::home);
        return;
    }
    _showConsent = true;
    update();
    QTimer::singleShot(0, this, [this] {
        // The flag marks a question that is due but not yet open; _showCookieConsentDialog()
        // clears it first, so a second queued call would not open another sheet.
        if (_showConsent)
            startDetached(_showCookieConsentDialog(), QStringLiteral("cookie consent"));
    });
}

QCoro::Task<> SplashScreen::_showCookieConsentDialog()
{
    QPointer<SplashScreen> self(this);
    _showConsent = false;
    BottomSheetOptions options;
    options.dismissible = false;
    options.draggable = false;
    const QVariant result = co_await BottomSheet::open(this, new CookieConsentSheet, options);
    if (!self)
        co_return;
    // Any result that is not a bool, such as an empty QVariant, counts as not accepted.
    _onCookieResult(result.typeId() == QMetaType::Bool && result.toBool());
}

void SplashScreen::_onCookieResult(bool accepted)
{
    _showConsent = false;
    // Only acceptance is stored. After a false answer the user still goes home, and the question
    // returns at a later start.
    if (accepted)
        startDetached(storeConsent(_deps.preferences), QStringLiteral("cookie consent"));
    _doNavigate(Destination::home);
}

void SplashScreen::_doNavigate(Destination destination)
{
    Navigator *navigator = Navigator::of(this);
    // The first destination wins. Without a navigator the flag stays false, so a later call can
    // still navigate.
    if (!navigator || _navigated)
        return;
    _navigated = true;
    // The page builders capture this pointer and not `this`, because the replaced splash may be
    // gone when they run.
    RoutePages *pages = _deps.pages;
    if (destination == Destination::home) {
        // Must precede the push, as the home page reads the session state.
        if (_deps.touchSession)
            _deps.touchSession();
        navigator->pushReplacement(std::make_unique<PageRoute>(RouteSettings{AppRoutes::home, {}},
                                                               [pages] { return pages->home(std::nullopt); }));
        return;
    }
    navigator->pushReplacement(
        std::make_unique<PageRoute>(RouteSettings{AppRoutes::login, {}}, [pages] { return pages->login(); }));
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), AppColors::background());

    const double t = animationValue();
    static const QEasingCurve elastic = [] {
        QEasingCurve curve(QEasingCurve::OutElastic);
        curve.setPeriod(0.4);
        return curve;
    }();
    // The scale runs from 0.5 at t = 0 to 1.0 at t = 0.6, which is 1500 ms of the 2500. The
    // elastic curve passes 1 on the way, so the logo briefly grows beyond its final size; clamping
    // would remove that bounce.
    const double logoScale = 0.5 + 0.5 * elastic.valueForProgress(std::min(t, 0.6) / 0.6);
    const double logoOpacity = std::min(t, 0.4) / 0.4;
    // The name fades in from t = 0.35 to 0.6: at t = 0.475 the opacity is 0.125 / 0.25 = 0.5. The
    // tagline follows from 0.5 to 0.8.
    const double nameOpacity = clamp01((t - 0.35) / 0.25);
    const double taglineOpacity = clamp01((t - 0.5) / 0.3);

    const int logoSize = 88;
    // The sum is 228: logo, gap, name, gap, tagline, gap, version. These numbers return in the
    // `top` steps below and must change with them. At a height of 628 the column starts at 200,
    // the logo centre is at 244, and the three lines start at 312, 362 and 414.
    const int columnHeight = logoSize + 24 + 40 + 10 + 20 + 32 + 14;
    const QPointF centre(width() / 2.0, (height() - columnHeight) / 2.0 + logoSize / 2.0);

    // Confines the move, scale and opacity to the logo; the text below is laid out in plain widget
    // coordinates.
    painter.save();
    painter.setOpacity(logoOpacity);
    painter.translate(centre);
    painter.scale(logoScale, logoScale);
    QPainterPath logo;
    logo.addRoundedRect(QRectF(-logoSize / 2.0, -logoSize / 2.0, logoSize, logoSize), 22, 22);
    painter.fillPath(logo, AppColors::accent());
    QFont letter = font();
    letter.setPixelSize(46);
    letter.setWeight(QFont::ExtraBold);
    painter.setFont(letter);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(-logoSize / 2.0, -logoSize / 2.0, logoSize, logoSize), Qt::AlignCenter,
                     QStringLiteral("K"));
    painter.restore();

    auto drawLine = [&](const QString &text, int pixelSize, QFont::Weight weight, double spacing, QColor colour,
                        double opacity, int top, int lineHeight) {
        QFont lineFont = font();
        lineFont.setPixelSize(pixelSize);
        lineFont.setWeight(weight);
        lineFont.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        painter.setFont(lineFont);
        painter.setPen(colour);
        painter.setOpacity(opacity);
        painter.drawText(QRectF(0, top, width(), lineHeight), Qt::AlignCenter, text);
    };
    int top = int(centre.y() + logoSize / 2.0 + 24);
    drawLine(QStringLiteral("KarVo"), 32, QFont::ExtraBold, -1, AppColors::textPrimary(), nameOpacity, top, 40);
    top += 40 + 10;
    drawLine(QStringLiteral("连接你的异次元世界"), 15, QFont::Normal, 0.5, AppColors::textSecondary(), taglineOpacity,
             top, 20);
    top += 20 + 32;
    // Full opacity is passed because the version does not fade in, and the painter would otherwise
    // keep the tagline's.
    drawLine(QStringLiteral("v") + AppRuntimeInfo::current().version, 11, QFont::Normal, 1, AppColors::textTertiary(),
             1.0, top, 14);
}
