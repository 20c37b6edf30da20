/*
 * Builds one cell per role and gives it either the "查看" or the "申请" behaviour, depending on
 * whether applicationsByRole has an entry for the role. All the work is done in the constructor;
 * new data needs a new grid.
 */
#include "widgets/identity/identity_role_grid.h"

#include "config/theme_palette.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "widgets/identity/identity_role_cell.h"

#include <QGridLayout>
#include <QVBoxLayout>

IdentityRoleGrid::IdentityRoleGrid(QList<BusinessIdentityRole> roles,
                                   QHash<QString, IdentityApplication> applicationsByRole,
                                   std::function<void(const BusinessIdentityRole &)> onApply,
                                   std::function<void(const IdentityApplication &)> onView, QWidget *parent)
    : QWidget(parent)
{
    // Without roles there is just a line of text, and cell() returns null for any index.
    if (roles.isEmpty()) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto *none = new PlainLabel(QStringLiteral("暂无可申请身份"));
        followTheme(none, [none] { setTextColor(none, AppColors::textSecondary()); });
        column->addWidget(none);
        return;
    }
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    for (int index = 0; index < roles.size(); ++index) {
        const BusinessIdentityRole role = roles.at(index);
        // Applications are looked up by the role's name, not by the label on the cell.
        const auto found = applicationsByRole.constFind(role.name);
        IdentityRoleCell *cell;
        if (found != applicationsByRole.cend()) {
            const IdentityApplication application = *found;
            // The lambdas hold copies, since the cells outlive the constructor's arguments. They
            // wrap the callbacks, so a cell's own check for an empty onTap does not cover an empty
            // onView or onApply.
            cell = new IdentityRoleCell(role.label, application.statusLabel(), QStringLiteral("查看"),
                                        [onView, application] { onView(application); });
        } else {
            const QString subtitle = role.description.isEmpty() ? QStringLiteral("申请认证身份") : role.description;
            cell =
                new IdentityRoleCell(role.label, subtitle, QStringLiteral("申请"), [onApply, role] { onApply(role); });
        }
        // Index 4 lands in row 1, column 1.
        grid->addWidget(cell, index / 3, index % 3);
        _cells.append(cell);
    }
    // All three columns get a stretch even when some stay empty, so a single role takes about a
    // third of the width.
    for (int column = 0; column < 3; ++column)
        grid->setColumnStretch(column, 1);
}
