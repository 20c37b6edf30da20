/*
 * Declares the awaitable role calls on top of a borrowed ApiClient, which must outlive the
 * service.
 */
#pragma once

#include "services/api/api_response.h"

#include <QString>
#include <QStringList>

#include <memory>

#include <qcorotask.h>

class ApiClient;

// Identity roles and the user's applications for them.
class RoleService {
public:
    explicit RoleService(ApiClient &api) : _api(api) {}

    static RoleService &instance();
    ApiClient &apiClient() const { return _api; }

    QCoro::Task<RawApiResponse> listRoles();
    QCoro::Task<RawApiResponse> listMyApplications();
    // Several neighbouring parameters share a type, so swapped arguments still compile; roleName
    // and applicationText come first, proofImages goes before portfolioLinks.
    QCoro::Task<RawApiResponse> applyIdentity(QString roleName, QString applicationText, QStringList proofImages,
                                              QStringList portfolioLinks, QString contactInfo, QString extraNote);

private:
    ApiClient &_api;

    static inline std::unique_ptr<RoleService> _instance;
};
