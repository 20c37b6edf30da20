/*
 * Turns role operations into calls on the ApiClient: the two lists are deduplicated GETs, while an
 * application is a plain POST. Answers go back raw, so success and content are for the caller to
 * check.
 */
#include "services/api/social/role_service.h"

#include "services/api/api_client.h"
#include "services/api/api_service_instance.h"

#include <QJsonArray>
#include <QJsonObject>

RoleService &RoleService::instance()
{
    return sharedApiService(_instance);
}

QCoro::Task<RawApiResponse> RoleService::listRoles()
{
    co_return co_await _api.getDeduped(QStringLiteral("/roles"));
}

QCoro::Task<RawApiResponse> RoleService::listMyApplications()
{
    // The page is fixed: a user with 25 applications gets at most the 20 that the server puts on
    // page 1.
    const QVariantMap query{{"page", 1}, {"per_page", 20}};
    co_return co_await _api.getDeduped(QStringLiteral("/roles/applications"), false, query);
}

// The parameters are taken by value so that the coroutine owns them. Empty lists still go out, as
// empty JSON arrays, so the body has the same keys for each application.
QCoro::Task<RawApiResponse> RoleService::applyIdentity(QString roleName, QString applicationText,
                                                       QStringList proofImages, QStringList portfolioLinks,
                                                       QString contactInfo, QString extraNote)
{
    // The server reads the text under either name.
    const QJsonObject body{{"role_name", roleName},
                           {"application_text", applicationText},
                           {"reason", applicationText},
                           {"proof_images", QJsonArray::fromStringList(proofImages)},
                           {"portfolio_links", QJsonArray::fromStringList(portfolioLinks)},
                           {"contact_info", contactInfo},
                           {"extra_note", extraNote}};
    co_return co_await _api.post(QStringLiteral("/roles/apply"), body);
}
