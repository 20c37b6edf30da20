/*
 * Builds the row's labels and layouts once, then lets bind refill them for another user. Colours
 * are kept apart from content: applyColours sets them, and followTheme is handed that step in the
 * constructor. The divider is painted by hand from the flag bind stored, so both bind and
 * applyColours end in update().
 */
#include "widgets/user_list_row.h"

#include "config/theme_palette.h"
#include "platform/ui/text/elided_label.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "utils/image_utils.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

UserListRow::UserListRow(double avatarRadius, QWidget *parent)
    : QWidget(parent), _avatarRadius(avatarRadius), _title(new ElidedLabel), _handle(new ElidedLabel),
      _detail(new ElidedLabel), _trailing(new QHBoxLayout)
{
    setCursor(Qt::PointingHandCursor);
    setFontStyle(_title, 15, QFont::Bold);
    setFontStyle(_handle, 13);
    setFontStyle(_detail, 13);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(_title);
    texts->addWidget(_handle);
    texts->addWidget(_detail);

    _trailing->setSpacing(8);
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(16, 12, 16, 12);
    _row->setSpacing(12);
    _row->addLayout(texts, 1);
    _row->addLayout(_trailing);
    followTheme(this, [this] { applyColours(); });
}

void UserListRow::bind(const std::optional<User> &user, const QString &title, const QString &handle,
                       const std::optional<QString> &detail, bool divider)
{
    // The avatar is built anew on each bind, so a pointer taken from avatar() lasts only until the
    // next one. On the first bind this deletes a null pointer, which C++ allows.
    delete _avatar;
    _avatar = ImageUtils::buildAvatar(user, _avatarRadius);
    _row->insertWidget(0, _avatar, 0, Qt::AlignVCenter);
    _title->setText(title);
    _handle->setText(handle);
    _detail->setText(detail.value_or(QString()));
    // An absent detail hides the third label; a present but empty string leaves it shown.
    _detail->setVisible(detail.has_value());
    _divider = divider;
    update();
}

void UserListRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A press dragged off the row and released outside it is no tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    QWidget::mouseReleaseEvent(event);
}

void UserListRow::paintEvent(QPaintEvent *)
{
    if (!_divider)
        return;
    QPainter painter(this);
    painter.setPen(QPen(AppColors::borderDivider(), 0.5));
    // Half a pixel up from the bottom edge: in a row 64 high the line runs at y = 63.5.
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

void UserListRow::applyColours()
{
    setTextColor(_title, &AppColors::textPrimary);
    setTextColor(_handle, &AppColors::textSecondary);
    setTextColor(_detail, &AppColors::textSecondary);
    update();
}
