/*
 * Chooses once, in the constructor, between nothing, a line of text and a wrapping flow of badges,
 * and adds the manage button where it applies. The choice depends on whether the list of labels is
 * empty, not on what each badge makes of its label.
 */
#include "widgets/identity/profile_identity_section.h"

#include "config/theme_palette.h"
#include "platform/ui/forms/text_button.h"
#include "platform/ui/layout/flow_layout.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "widgets/identity/identity_badge.h"

#include <QHBoxLayout>

ProfileIdentitySection::ProfileIdentitySection(const QStringList &labels, bool isOwnProfile,
                                               std::function<void()> onManage, QWidget *parent)
    : QWidget(parent)
{
    // Returning before any child is made leaves emptyText() and manageButton() null.
    if (labels.isEmpty() && !isOwnProfile) {
        setVisible(false);
        setFixedSize(0, 0);
        return;
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 0);
    row->setSpacing(0);
    if (labels.isEmpty()) {
        _emptyText = new PlainLabel(QStringLiteral("还没有认证身份"));
        setFontStyle(_emptyText, 13);
        // Captures the label's pointer itself, so the callback does not go through the section.
        followTheme(_emptyText, [label = _emptyText] { setTextColor(label, AppColors::textSecondary()); });
        row->addWidget(_emptyText, 1);
    } else {
        auto *badges = new QWidget;
        auto *flow = new FlowLayout(badges, 6);
        for (const QString &label : labels)
            flow->addWidget(new IdentityBadge(label));
        // The stretch gives the badges all spare width and keeps the button at the right end.
        row->addWidget(badges, 1);
    }
    // Without a manage action even the own profile gets no button.
    if (isOwnProfile && onManage) {
        auto *manage = new TextButton(labels.isEmpty() ? QStringLiteral("申请身份") : QStringLiteral("管理"));
        manage->setContentsMargins(8, 4, 8, 4);
        connect(manage, &QAbstractButton::clicked, this, [onManage] { onManage(); });
        row->addSpacing(8);
        row->addWidget(manage, 0, Qt::AlignVCenter);
        _manage = manage;
    }
}
