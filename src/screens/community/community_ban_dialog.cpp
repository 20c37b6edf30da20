/*
 * Builds the modal form that asks for a user id and a reason, and turns a click on "拉黑" into
 * banRequested, leaving the dialog open.
 */
#include "screens/community/community_ban_dialog.h"

#include "platform/ui/overlays/dialog_frame.h"
#include "platform/ui/text/plain_label.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CommunityBanDialog::CommunityBanDialog(QWidget *parent)
    : QDialog(parent), _userId(new QLineEdit), _reason(new QLineEdit),
      _ban(new QPushButton(QStringLiteral("拉黑"), this)), _cancel(new QPushButton(QStringLiteral("取消"), this))
{
    setObjectName(QStringLiteral("banDialog"));
    setWindowTitle(QStringLiteral("拉黑用户"));
    setModal(true);
    auto *heading = new PlainLabel(QStringLiteral("拉黑用户"), this);
    setFontStyle(heading, 17, QFont::Bold);
    auto *form = new QWidget(this);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new PlainLabel(QStringLiteral("用户 ID *")));
    // Only a hint for on-screen keyboards, not a filter: the field can still hold other
    // characters.
    _userId->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(_userId);
    column->addWidget(new PlainLabel(QStringLiteral("原因（可选）")));
    column->addWidget(_reason);
    form->setMinimumWidth(280);
    layOutDialogFrame(this, heading, form, _cancel, _ban);
    // Drops the connections from this button to the dialog that exist so far, so it stands after
    // layOutDialogFrame and before the connect below.
    disconnect(_ban, nullptr, this, nullptr);
    connect(_ban, &QPushButton::clicked, this, &CommunityBanDialog::banRequested);
}
