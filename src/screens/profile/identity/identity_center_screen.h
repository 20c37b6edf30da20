#pragma once

#include "models/business_identity_role.h"
#include "models/identity_application.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QWidget>

#include <optional>

#include <qcorotask.h>

class QStackedLayout;
class QVBoxLayout;

// The signed-in user's identity roles: the applications sent with their
// review status and the roles that can be applied for. Loads both lists when
// first shown, again on F5 and on "重试"; an unsuccessful answer or one that
// cannot be read shows "身份信息加载失败" with a retry instead of empty lists.
// A card opens the application's detail, a role opens the application form
// (or the detail of the application already sent for it). Nothing is cached.
class IdentityCenterScreen : public QWidget {
    Q_OBJECT
public:
    explicit IdentityCenterScreen(QWidget *parent = nullptr);

    bool isLoading() const { return _loading; }
    const std::optional<QString> &error() const { return _error; }
    const QList<BusinessIdentityRole> &roles() const { return _roles; }
    const QList<IdentityApplication> &applications() const { return _applications; }
    // What the body shows: "loading", "error" or "content".
    QString bodyKind() const;
    QWidget *content() const { return _content; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _openDetail(const IdentityApplication &application);
    void _openApplication(const BusinessIdentityRole &role);
    void rebuild();
    QWidget *_buildHeroCard();
    QWidget *_buildEmptyApplications();

    bool _loading = true;
    std::optional<QString> _error;
    QList<BusinessIdentityRole> _roles;
    QList<IdentityApplication> _applications;
    bool _started = false;
    QStackedLayout *_stack;
    QWidget *_spinnerPage;
    QWidget *_errorPage = nullptr;
    QWidget *_content = nullptr;
    QCoro::Task<> _load();
    // The offered roles of an answer's data: its "roles" list, roles without a
    // name or a label left out.
    static QList<BusinessIdentityRole> _parseRoles(const QJsonValue &data);
    // The applications of an answer's data ("applications", else "items", or
    // a bare list), each labelled from the role list where it carries no label.
    static QList<IdentityApplication> _parseApplications(const QJsonValue &data,
                                                         const QList<BusinessIdentityRole> &roles);
    // Role name to application; a later application of one role replaces an earlier one.
    static QHash<QString, IdentityApplication> _applicationsByRole(const QList<IdentityApplication> &applications);
    friend class IdentityCenterScreenTestAccess;
};
