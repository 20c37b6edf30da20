#pragma once

#include "models/business_identity_role.h"
#include "models/identity_application.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>

// The roles a user can apply for, three to a row: each cell shows the role's
// label, the status of the user's application for it (or the role's
// description) and "申请" or "查看"; a tap applies or opens the application.
// Does not scroll by itself.
class IdentityRoleGrid : public QWidget {
    Q_OBJECT
public:
    IdentityRoleGrid(QList<BusinessIdentityRole> roles, QHash<QString, IdentityApplication> applicationsByRole,
                     std::function<void(const BusinessIdentityRole &)> onApply,
                     std::function<void(const IdentityApplication &)> onView, QWidget *parent = nullptr);

    // The cell of the role at `index`, in role order.
    QWidget *cell(int index) const { return _cells.value(index); }

private:
    QList<QWidget *> _cells;
};
