/*
 * Loads the identity roles and the user's own applications, and shows them as a page that is
 * either a spinner, an error with a retry, or the content. The first show, the refresh action, the
 * retry and the return from a form that sent an application each run `_load`, which stores both
 * lists or an error text. `rebuild` then makes the widgets afresh from that stored state, so a
 * change to it stays invisible until `rebuild` runs. From the content, cards and grid push the
 * detail page or the application form on the Navigator.
 */
#include "screens/profile/identity/identity_center_screen.h"

#include "config/theme_palette.h"
#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/forms/scrolling_form_column.h"
#include "platform/ui/input/refresh_keys.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "routes/app_routes.h"
#include "screens/profile/identity/identity_application_screen.h"
#include "screens/profile/identity/identity_page_parts.h"
#include "services/api/social/role_service.h"
#include "widgets/identity/identity_role_grid.h"
#include "widgets/identity/identity_status_card.h"
#include "widgets/states/error_state_widget.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

const QString identityCenterTag = QStringLiteral("IdentityCenter");

// A refused answer is an error here, not an empty list.
class IdentityLoadRefused : public std::runtime_error {
public:
    IdentityLoadRefused() : std::runtime_error("identity load refused") {}
};

// Throws when the answer was refused, so that `_load` handles a refusal in the same catch as a
// failed request. A successful answer without data gives a JSON null, which both parsers turn into
// an empty list.
QJsonValue dataOf(const RawApiResponse &answer)
{
    if (!answer.success)
        throw IdentityLoadRefused();
    return answer.data.value_or(QJsonValue());
}

// The colour comes as a function, not a value, so that each run of the theme callback reads the
// palette again.
PlainLabel *text(const QString &content, int size, QFont::Weight weight, std::function<QColor()> color)
{
    auto *label = new PlainLabel(content);
    label->setWordWrap(true);
    setFontStyle(label, size, weight);
    followTheme(label, [label, color] { setTextColor(label, color()); });
    return label;
}

} // namespace

IdentityCenterScreen::IdentityCenterScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("identityCenterScreen"));
    auto *body = new QWidget;
    _stack = new QStackedLayout(body);
    _spinnerPage = new QWidget;
    auto *centre = new QVBoxLayout(_spinnerPage);
    auto *spinner = new ProgressRing(_spinnerPage);
    spinner->setColor(AppColors::accent());
    centre->addWidget(spinner, 0, Qt::AlignCenter);
    _stack->addWidget(_spinnerPage);
    IdentityPageParts::frame(this, QStringLiteral("我的身份"), body);

    // A refresh during a running load is dropped rather than queued, so it does not start a second
    // load beside the first.
    RefreshKeys::setRefreshAction(this, [this] {
        if (!_loading)
            startDetached(_load(), QStringLiteral("identity center refresh"));
    });
}

QString IdentityCenterScreen::bodyKind() const
{
    // Loading is tested before the error, in the same order as in `rebuild`, so this names the
    // page that is on show.
    if (_loading)
        return QStringLiteral("loading");
    return _error ? QStringLiteral("error") : QStringLiteral("content");
}

void IdentityCenterScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The exchange lets only the first show start a load; coming back to the screen after it was
    // hidden does not ask the server again.
    if (std::exchange(_started, true))
        return;
    startDetached(_load(), QStringLiteral("identity center load"));
}

QCoro::Task<> IdentityCenterScreen::_load()
{
    // The screen can be destroyed while a request is awaited. No member is touched between the
    // first await and the check of this pointer.
    QPointer<IdentityCenterScreen> self(this);
    _loading = true;
    _error.reset();
    rebuild();
    try {
        auto rolesRequest = RoleService::instance().listRoles();
        const RawApiResponse rolesAnswer = co_await std::move(rolesRequest);
        // The applications are asked for only once the roles have been answered. An exception from
        // the first request therefore skips this one.
        auto applicationsRequest = RoleService::instance().listMyApplications();
        const RawApiResponse applicationsAnswer = co_await std::move(applicationsRequest);
        if (!self)
            co_return;
        // The roles stay in a local until the applications are parsed too. If the second answer
        // was refused, `dataOf` throws here and both stored lists keep their earlier values, so
        // roles and applications never come from different loads.
        QList<BusinessIdentityRole> roles = _parseRoles(dataOf(rolesAnswer));
        _applications = _parseApplications(dataOf(applicationsAnswer), roles);
        _roles = std::move(roles);
    } catch (...) {
        // Only the type of the exception is logged, and this happens even when the screen is
        // already gone; the error text needs a living screen.
        logLine(identityCenterTag, QStringLiteral("load failed (exception_type=")
                                       + errorTypeName(std::current_exception()) + QLatin1Char(')'));
        if (self)
            _error = QStringLiteral("身份信息加载失败");
    }
    if (!self)
        co_return;
    _loading = false;
    rebuild();
}

QList<BusinessIdentityRole> IdentityCenterScreen::_parseRoles(const QJsonValue &data)
{
    QList<BusinessIdentityRole> roles;
    const QJsonValue list = data.toObject().value(QLatin1String("roles"));
    for (const QJsonValue &element : list.toArray()) {
        if (!element.isObject())
            continue;
        const BusinessIdentityRole role = BusinessIdentityRole::fromJson(element.toObject());
        // A role without a name or without a label is left out. Missing or mistyped data yields an
        // empty list, not an error.
        if (!role.name.isEmpty() && !role.label.isEmpty())
            roles.append(role);
    }
    return roles;
}

// Accepts a bare array, or an object holding the array under "applications" or "items".
// Applications naming a known role are given that role's name and label; the others are kept as
// they were parsed.
QList<IdentityApplication> IdentityCenterScreen::_parseApplications(const QJsonValue &data,
                                                                    const QList<BusinessIdentityRole> &roles)
{
    QJsonValue list = data;
    if (data.isObject()) {
        const QJsonObject object = data.toObject();
        list = object.value(QLatin1String("applications"));
        // Only a missing or null "applications" falls back to "items"; an empty array counts as an
        // answer and stays empty.
        if (list.isUndefined() || list.isNull())
            list = object.value(QLatin1String("items"));
    }
    QHash<QString, BusinessIdentityRole> rolesByName;
    for (const BusinessIdentityRole &role : roles)
        rolesByName.insert(role.name, role);
    QList<IdentityApplication> applications;
    for (const QJsonValue &element : list.toArray()) {
        if (!element.isObject())
            continue;
        QJsonObject json = element.toObject();
        IdentityApplication application = IdentityApplication::fromJson(json);
        if (application.roleName && rolesByName.contains(*application.roleName)) {
            const BusinessIdentityRole &role = rolesByName.value(*application.roleName);
            // Replaces whatever "role" the answer carried and parses the object a second time, so
            // the label comes from the roles list of the same load.
            json.insert(QLatin1String("role"), QJsonObject{{"name", role.name}, {"label", role.label}});
            application = IdentityApplication::fromJson(json);
        }
        applications.append(application);
    }
    return applications;
}

// Keeps one application for each role name. A later insert replaces an earlier one, so for two
// applications with the same role, the one further down the list wins. Applications without a role
// name are missing here but still get a card.
QHash<QString, IdentityApplication>
IdentityCenterScreen::_applicationsByRole(const QList<IdentityApplication> &applications)
{
    QHash<QString, IdentityApplication> byRole;
    for (const IdentityApplication &application : applications)
        if (application.roleName)
            byRole.insert(*application.roleName, application);
    return byRole;
}

void IdentityCenterScreen::rebuild()
{
    // Leaves the old error or content page alive behind the spinner. A retry starts `_load` from
    // inside the error page's own callback, and deleting that page in this call would destroy it
    // while the callback runs.
    if (_loading) {
        _stack->setCurrentWidget(_spinnerPage);
        return;
    }
    // At most one of these two pages exists at a time. Deleting a widget also takes it out of the
    // stacked layout, and deleting null on the first build does nothing. The spinner page is kept
    // for the next load.
    delete _errorPage;
    _errorPage = nullptr;
    delete _content;
    _content = nullptr;
    if (_error) {
        QPointer<IdentityCenterScreen> self(this);
        _errorPage = new ErrorStateWidget(*_error, [self] {
            if (self)
                startDetached(self->_load(), QStringLiteral("identity center retry"));
        });
        _stack->addWidget(_errorPage);
        _stack->setCurrentWidget(_errorPage);
        return;
    }
    auto *body = new ScrollingFormColumn(QMargins(16, 16, 16, 24), false);
    _content = body;
    QVBoxLayout *column = body->column();
    column->addWidget(_buildHeroCard());
    column->addSpacing(20);
    column->addWidget(IdentityPageParts::sectionTitle(QStringLiteral("我的认证")));
    column->addSpacing(10);
    if (_applications.isEmpty()) {
        column->addWidget(_buildEmptyApplications());
    } else {
        for (const IdentityApplication &application : std::as_const(_applications)) {
            // The callback holds its own copy of the application, because `_load` replaces
            // `_applications` while the old cards still exist.
            column->addWidget(new IdentityStatusCard(application, [this, application] { _openDetail(application); }));
            column->addSpacing(10);
        }
    }
    column->addSpacing(16);
    column->addWidget(IdentityPageParts::sectionTitle(QStringLiteral("可申请身份")));
    column->addSpacing(10);
    column->addWidget(new IdentityRoleGrid(
        _roles, _applicationsByRole(_applications),
        [this](const BusinessIdentityRole &role) { _openApplication(role); },
        [this](const IdentityApplication &application) { _openDetail(application); }));
    _stack->addWidget(_content);
    _stack->setCurrentWidget(_content);
}

QWidget *IdentityCenterScreen::_buildHeroCard()
{
    auto *hero = new QFrame;
    hero->setObjectName(QStringLiteral("identityHeroCard"));
    // The fill and border are translucent, with alphas of 26 and 46 out of 255, about 10% and 18%,
    // so the page background shows through.
    hero->setStyleSheet(QStringLiteral("#identityHeroCard { background: rgba(29, 155, 240, 26); "
                                       "border: 1px solid rgba(29, 155, 240, 46); border-radius: 22px; }"));
    auto *column = new QVBoxLayout(hero);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(0);
    column->addWidget(
        text(QStringLiteral("让你的作品更可信"), 18, QFont::ExtraBold, [] { return AppColors::textPrimary(); }));
    column->addSpacing(8);
    column->addWidget(text(QStringLiteral("认证身份会展示在主页和帖子中，也可作为发帖身份。"), 14, QFont::Normal,
                           [] { return AppColors::textSecondary(); }));
    column->addSpacing(10);
    qsizetype verified = 0;
    qsizetype pending = 0;
    // Applications that are neither verified nor pending are not counted. With one verified, one
    // pending and one of another state the line reads 1 and 1, although three cards follow.
    for (const IdentityApplication &application : std::as_const(_applications)) {
        verified += application.isVerified() ? 1 : 0;
        pending += application.isPending() ? 1 : 0;
    }
    auto *counts = text(QStringLiteral("已认证 %1 个 · 审核中 %2 个").arg(verified).arg(pending), 14, QFont::Bold,
                        [] { return AppColors::accent(); });
    counts->setObjectName(QStringLiteral("identityCounts"));
    column->addWidget(counts);
    return hero;
}

QWidget *IdentityCenterScreen::_buildEmptyApplications()
{
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("identityEmptyApplications"));
    followTheme(box, [box] {
        box->setStyleSheet(QStringLiteral("#identityEmptyApplications { background: %1; border: 1px solid %2; "
                                          "border-radius: 18px; }")
                               .arg(AppColors::surface().name(), AppColors::borderLight().name()));
    });
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(
        text(QStringLiteral("还没有认证身份"), 14, QFont::Normal, [] { return AppColors::textSecondary(); }));
    return box;
}

// Pushes the detail page with the application as its argument and ignores the page's result, so
// closing it does not reload the lists.
void IdentityCenterScreen::_openDetail(const IdentityApplication &application)
{
    if (Navigator *navigator = Navigator::of(this))
        startDetached(
            [](QCoro::Task<QVariant> pushing) -> QCoro::Task<> {
                co_await std::move(pushing);
            }(navigator->pushNamed(AppRoutes::identityDetail, QVariant::fromValue(application))),
            QStringLiteral("identity detail"));
}

void IdentityCenterScreen::_openApplication(const BusinessIdentityRole &role)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    // The form answers nothing when it closes; a submission made on it is
    // what makes the lists worth loading again.
    auto submitted = std::make_shared<bool>(false);
    const QString roleName = role.name;
    // The factory holds copies of the role name and the shared flag, so it does not depend on the
    // caller's `role` reference.
    auto pushing = navigator->push(std::make_unique<PageRoute>(RouteSettings{}, [roleName, submitted] {
        auto *form = new IdentityApplicationScreen(roleName);
        connect(form, &IdentityApplicationScreen::submitted, form, [submitted] { *submitted = true; });
        return static_cast<QWidget *>(form);
    }));
    // Waits until the form has closed, then reloads if the flag was set or the result converts to
    // true. An empty result converts to false, so closing the form without sending keeps the
    // lists. Two applications sent from one form still cause a single reload.
    startDetached(
        [](QPointer<IdentityCenterScreen> self, QCoro::Task<QVariant> pushing,
           std::shared_ptr<bool> submitted) -> QCoro::Task<> {
            const QVariant result = co_await std::move(pushing);
            // The screen may have been destroyed while the form was open, so the pointer is tested
            // before `_load` is called on it.
            if (!self || !(*submitted || result.toBool()))
                co_return;
            auto reload = self->_load();
            co_await std::move(reload);
        }(QPointer<IdentityCenterScreen>(this), std::move(pushing), submitted),
        QStringLiteral("identity application"));
}
